#include "SortOrder.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace velorin {

namespace {

unsigned char KeyByte(char C) {
  const auto B = static_cast<unsigned char>(C);
  return B >= 'a' && B <= 'z' ? static_cast<unsigned char>(B - 'a' + 'A') : B;
}

// A row's key read where it lies, without a copy (a sort compares each row many times): the
// caption, or the directory, "/" and the caption.
using TSortKey = std::array<std::string_view, 3>;

TSortKey SortKey(const TResultRow& Row, TSortOrder Order) {
  if (Order != TSortOrder::ByDirectory) return {Row.Caption, {}, {}};
  const std::string_view Dir =
      Row.SubItems.size() > siDirectory ? std::string_view(Row.SubItem(siDirectory)) : std::string_view();
  return {Dir, "/", Row.Caption};
}

// Steps through a key's bytes across its parts.
class TKeyBytes {
 public:
  explicit TKeyBytes(const TSortKey& Key) : FKey(Key) {}
  // The next byte as the order takes it, or -1 past the end.
  int Next() {
    while (FPart < FKey.size() && FAt == FKey[FPart].size()) {
      ++FPart;
      FAt = 0;
    }
    return FPart == FKey.size() ? -1 : KeyByte(FKey[FPart][FAt++]);
  }

 private:
  const TSortKey& FKey;
  std::size_t FPart = 0;
  std::size_t FAt = 0;
};

}  // namespace

int lv_FilesCompare(const TResultRow& A, const TResultRow& B, TSortOrder Order) {
  if (Order == TSortOrder::ByProblems) {
    const auto SA = static_cast<int>(RowSeverity(A));
    const auto SB = static_cast<int>(RowSeverity(B));
    if (SA != SB) return SA - SB;
  }
  const TSortKey KA = SortKey(A, Order);
  const TSortKey KB = SortKey(B, Order);
  TKeyBytes BytesA(KA);
  TKeyBytes BytesB(KB);
  for (;;) {
    const int CA = BytesA.Next();
    const int CB = BytesB.Next();
    if (CA < 0 || CB < 0) return CA < 0 && CB < 0 ? 0 : CA < 0 ? -1 : 1;
    if (CA != CB) return CA - CB;
  }
}

std::string FoldedSortKey(const TResultRow& Row, TSortOrder Order) {
  std::string Key;
  // The severity's byte first: errors ('0') before warnings ('1') before the rest.
  if (Order == TSortOrder::ByProblems) Key += static_cast<char>('0' + static_cast<int>(RowSeverity(Row)));
  for (const std::string_view Part : SortKey(Row, Order))
    for (const char C : Part) Key += static_cast<char>(KeyByte(C));
  return Key;
}

// By keys made once; the row's place breaks ties, so rows with equal keys keep their order.
void SortRows(std::vector<TResultRow>& Rows, TSortOrder Order) {
  std::vector<std::pair<std::string, std::size_t>> Keys;
  Keys.reserve(Rows.size());
  for (std::size_t I = 0; I < Rows.size(); ++I) Keys.emplace_back(FoldedSortKey(Rows[I], Order), I);
  std::sort(Keys.begin(), Keys.end());
  // The rows move along the cycles of the order, in place: a second array of a large
  // collection's rows would be fresh memory, each of its pages a fault.
  std::vector<std::size_t> From(Keys.size());
  for (std::size_t I = 0; I < Keys.size(); ++I) From[I] = Keys[I].second;
  Keys = {};
  for (std::size_t Start = 0; Start < From.size(); ++Start) {
    if (From[Start] == Start) continue;
    TResultRow Held = std::move(Rows[Start]);
    std::size_t To = Start;
    while (From[To] != Start) {
      const std::size_t Next = From[To];
      Rows[To] = std::move(Rows[Next]);
      From[To] = To;
      To = Next;
    }
    Rows[To] = std::move(Held);
    From[To] = To;
  }
}

}  // namespace velorin

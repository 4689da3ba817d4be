#include "SortOrder.h"

#include <algorithm>

namespace velorin {

namespace {

unsigned char KeyByte(char C) {
  const auto B = static_cast<unsigned char>(C);
  return B >= 'a' && B <= 'z' ? static_cast<unsigned char>(B - 'a' + 'A') : B;
}

std::string SortKey(const TResultRow& Row, TSortOrder Order) {
  if (Order == TSortOrder::ByName) return Row.Caption;
  const std::string Dir = Row.SubItems.size() > siDirectory ? Row.SubItem(siDirectory) : std::string();
  return Dir + "/" + Row.Caption;
}

}  // namespace

int lv_FilesCompare(const TResultRow& A, const TResultRow& B, TSortOrder Order) {
  const std::string KA = SortKey(A, Order);
  const std::string KB = SortKey(B, Order);
  const std::size_t N = std::min(KA.size(), KB.size());
  for (std::size_t I = 0; I < N; ++I) {
    const int D = KeyByte(KA[I]) - KeyByte(KB[I]);
    if (D != 0) return D;
  }
  return KA.size() < KB.size() ? -1 : KA.size() > KB.size() ? 1 : 0;
}

void SortRows(std::vector<TResultRow>& Rows, TSortOrder Order) {
  std::stable_sort(Rows.begin(), Rows.end(), [Order](const TResultRow& A, const TResultRow& B) {
    return lv_FilesCompare(A, B, Order) < 0;
  });
}

}  // namespace velorin

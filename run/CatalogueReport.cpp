/*
 * Builds report rows from the catalogue alone, visiting its entries in byte order of their paths:
 * an entry whose file cannot be stat'ed becomes a failed row, and any other is kept only when its
 * last check is too old or its stored row shows a problem.
 */
#include "CatalogueReport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "RunOutcome.h"

namespace velorin {

namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

}  // namespace

std::vector<TResultRow> CatalogueReportRows(TCatalogue& Catalogue, int OlderThanDays, int64_t Now) {
  std::vector<TResultRow> Rows;
  Catalogue.ForEach([&](TCatalogueEntry& Entry) {
    struct stat St {};
    // errno is read at once, before later calls can change it.
    const int Error = ::stat(Entry.Path.c_str(), &St) == 0 ? 0 : errno;
    if (Error != 0) {
      const TFileEntry Gone{Entry.Row.Caption, Entry.Row.SubItem(siDirectory), Entry.Digest.Size,
                            static_cast<std::time_t>(Entry.Digest.ModifiedNs / 1'000'000'000)};
      // Gone, or not to be looked at (a path too long, a directory shut): never taken for there.
      Rows.push_back(MakeFailedRow(Gone, Error == ENOENT || Error == ENOTDIR
                                             ? std::string(std::strerror(Error))
                                             : std::string("Cannot be checked: ") + std::strerror(Error)));
      return;
    }
    // A negative OlderThanDays turns the age test off; with 30, an entry is old only past
    // 2,592,000 seconds since its last check.
    const bool Old = OlderThanDays >= 0 && Now - Entry.LastChecked > OlderThanDays * kSecondsPerDay;
    if (Old) {
      TFinding F;
      F.Id = TFindingId::NotCheckedSince;
      F.Severity = TSeverity::Warning;
      F.Stated = Entry.LastChecked;
      Entry.Row.Findings.push_back(F);
      SortFindings(Entry.Row.Findings);
    }
    // The entry is moved from, since it is not used after this visit.
    if (Old || HasProblem(Entry.Row)) Rows.push_back(std::move(Entry.Row));
  });
  return Rows;
}

}  // namespace velorin

#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Formats.h"
#include "mpeg/AudioTest.h"

namespace velorin {

// Sub-items of a result row, in their order.
enum TSubItem : int {
  siCalculatedSize = 0,
  siPhysicalSize = 1,
  siId3v1 = 2,
  siLastFrame = 3,
  siSynchroErrors = 4,
  siSynchroList = 5,
  siDirectory = 6,
  siFileDate = 7,
  siBravaTag = 8,
  siPlayingTime = 9,
  kSubItemCount = 10,
};

// The values behind a row's texts, as numbers, for output that tools read.
struct TRowValues {
  int64_t CalculatedSize = 0;
  int64_t RealSize = 0;
  int64_t SyncErrorCount = 0;
  int64_t LargestGap = 0;
  std::vector<TSyncError> SyncErrors;  // the listed ones, as in the synchronisation error list
  int64_t PlayingTime = 0;             // milliseconds
  // The file's modification time as listed (the date field shows it to even seconds); none
  // when the listing could not tell it.
  std::optional<std::time_t> Modified;
};

// One row of the files list per tested file: the only store of a run's results.
struct TResultRow {
  std::string Caption;                // file name without directory
  int StateIndex = 0;                 // 0 fine, 1 last frame, 2 sync errors, 3 both
  std::vector<std::string> SubItems;  // kSubItemCount texts
  // The file's size when tested (as listed when it could not be read); only progress figures
  // count it, it is never shown.
  int64_t ProgressBytes = 0;
  // What the test found beyond the row's fields, when it looked.
  std::vector<TFinding> Findings;
  TRowValues Values;
  // The file's checksums and identity, when the run keeps a catalogue; never shown.
  std::shared_ptr<const TFileDigest> Digest;
  // The stream it was tested as.
  TFormat Format = TFormat::Mp3;

  const std::string& SubItem(int Index) const { return SubItems[static_cast<std::size_t>(Index)]; }
  // An error or warning among the findings.
  bool HasProblemFinding() const;
};

// A row's worst finding: the severity its status count, its mark and the problems-first order
// take; Fine is a row with info findings or none. A row whose findings were not asked for, and
// so name no fault its status picture shows, counts that fault as an error.
enum class TRowSeverity { Error = 0, Warning = 1, Fine = 2 };
TRowSeverity RowSeverity(const TResultRow& Row);

// Adds to the row's findings what its own fields show and no finding says already, each once:
// synchronisation errors, a file without frames, a last frame that does not end with the audio;
// then sorts them (SortFindings). For rows whose findings were asked for: every fault its status
// picture shows is then an error or warning among its findings.
void AddRowFindings(TResultRow& Row);

// Sorts findings errors first, then warnings, then info, each MoreFindings staying right after the
// finding it counts more of; findings of one severity keep their order.
void SortFindings(std::vector<TFinding>& Findings);

// What the listing says of a file to test.
struct TFileEntry {
  std::string Name;
  std::string RelativeDir;  // directory relative to the run's root, empty in the root itself
  int64_t ListedSize = 0;
  std::time_t Modified = 0;
};

// Empty when the sizes are equal and the last frame complete; "a" when they are equal although
// the last frame is not complete.
std::string LastFrameText(bool SizesEqual, bool LastFrameComplete);
// 1 for a last-frame problem plus 2 for synchronisation errors.
int StateImageIndex(const std::string& LastFrameText, int64_t SyncErrorCount);

// The row of a tested file; TestedSize is the file's size when tested, Id3v1Exists tells whether
// the file ends with an ID3v1 tag. The real size leaves out every tag after the audio.
TResultRow MakeResultRow(const TFileEntry& Entry, int64_t TestedSize, const TTestResult& Result,
                         bool Id3v1Exists);
// The row of a file that could not be opened or read: its listed size, and the failure's text as
// its last-frame text and in an error finding.
TResultRow MakeFailedRow(const TFileEntry& Entry, const std::string& SystemText);
// The row of an entry that could not be listed, examined or reached (a directory that cannot be
// opened or read, say): sizes 0, the failure's text as its last-frame text and in an error
// finding, and the listed date only when the listing could tell it. Entry's size is not used.
TResultRow MakeUnreachableRow(const TFileEntry& Entry, bool DateKnown, const std::string& SystemText);

}  // namespace velorin

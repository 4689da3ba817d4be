#include "ResultRow.h"

#include "MessageTable.h"
#include "TextFormats.h"

namespace velorin {

std::string LastFrameText(bool SizesEqual, bool LastFrameComplete) {
  if (SizesEqual) return LastFrameComplete ? "" : "a";
  return Msg(LastFrameComplete ? msgLastFrameTruncated : msgLastFrameInvalid);
}

int StateImageIndex(const std::string& LastFrame, int64_t SyncErrorCount) {
  return (LastFrame.empty() ? 0 : 1) + (SyncErrorCount != 0 ? 2 : 0);
}

TResultRow MakeResultRow(const TFileEntry& Entry, const TTestResult& Result, bool Id3v1Exists) {
  const int64_t RealSize = Entry.Size - (Id3v1Exists ? TID3v1Tag::kSize : 0);
  TResultRow Row;
  Row.Caption = Entry.Name;
  Row.FileSize = Entry.Size;
  Row.SubItems.resize(kSubItemCount);
  auto& S = Row.SubItems;
  S[siCalculatedSize] = std::to_string(Result.CalculatedSize);
  S[siPhysicalSize] = std::to_string(RealSize);
  if (Id3v1Exists) S[siId3v1] = Msg(msgEndsWithId3v1);
  S[siLastFrame] = LastFrameText(Result.CalculatedSize == RealSize, Result.LastFrameComplete);
  if (Result.SyncErrorCount != 0)
    S[siSynchroErrors] = std::to_string(Result.SyncErrorCount) + " / " + std::to_string(Result.LargestGap);
  S[siSynchroList] = Result.SyncErrorList;
  S[siDirectory] = Entry.RelativeDir;
  S[siFileDate] = DateText(Entry.Modified);
  if (Result.BravaTagFound) S[siBravaTag] = Msg(msgBravaTagFound);
  S[siPlayingTime] = std::to_string(Result.PlayingTime);
  Row.StateIndex = StateImageIndex(S[siLastFrame], Result.SyncErrorCount);
  return Row;
}

TResultRow MakeFailedRow(const TFileEntry& Entry, const std::string& SystemText) {
  TResultRow Row;
  Row.Caption = Entry.Name;
  Row.FileSize = Entry.Size;
  Row.SubItems.resize(kSubItemCount);
  auto& S = Row.SubItems;
  S[siCalculatedSize] = "0";
  S[siPhysicalSize] = std::to_string(Entry.Size);
  S[siLastFrame] = SystemText;
  S[siDirectory] = Entry.RelativeDir;
  S[siFileDate] = DateText(Entry.Modified);
  S[siPlayingTime] = "0";
  Row.StateIndex = 1;
  return Row;
}

}  // namespace velorin

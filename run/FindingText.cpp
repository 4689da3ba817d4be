#include "FindingText.h"

#include <cstdio>
#include <utility>

#include "MessageTable.h"
#include "Report.h"
#include "TextFormats.h"

namespace velorin {

namespace {

using TValues = std::vector<std::pair<const char*, std::string>>;

// Replaces each "{name}" of Values in Text; other braces stay as they are.
std::string Fill(const std::string& Text, const TValues& Values) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size();) {
    bool Replaced = false;
    if (Text[I] == '{') {
      for (const auto& [Name, Value] : Values) {
        const std::string Key = std::string("{") + Name + "}";
        if (Text.compare(I, Key.size(), Key) == 0) {
          Out += Value;
          I += Key.size();
          Replaced = true;
          break;
        }
      }
    }
    if (!Replaced) Out += Text[I++];
  }
  return Out;
}

// m:ss.sss
std::string MinutesText(int64_t Milliseconds) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld.%03lld", static_cast<long long>(Milliseconds / 60000),
                static_cast<long long>(Milliseconds / 1000 % 60),
                static_cast<long long>(Milliseconds % 1000));
  return Buffer;
}

std::string PositionsText(const std::vector<int64_t>& Positions, std::size_t Listed) {
  std::string Text;
  for (std::size_t I = 0; I < Positions.size() && I < Listed; ++I) {
    if (I > 0) Text += ", ";
    Text += HexText(Positions[I]);
  }
  if (Positions.size() > Listed) Text += ", ...";
  return Text;
}

std::string ReasonText(const TFinding& F) {
  switch (F.Reason) {
    case TId3v2Reason::Version:
      return Fill(Msg(msgReasonVersion), {{"n", std::to_string(F.Part)}});
    case TId3v2Reason::VersionFF:
      return Msg(msgReasonVersionFF);
    case TId3v2Reason::SizeByte:
      return Msg(msgReasonSizeByte);
    case TId3v2Reason::PastEnd:
    case TId3v2Reason::None:
      break;
  }
  return Msg(msgReasonPastEnd);
}

int MessageOf(TFindingId Id) {
  switch (Id) {
    case TFindingId::EndTag:
      return msgFindEndTag;
    case TFindingId::EndTagTwice:
      return msgFindEndTagTwice;
    case TFindingId::EndTagApeSize:
      return msgFindApeSize;
    case TFindingId::EndTagLyricsBegin:
      return msgFindLyricsBegin;
    case TFindingId::EndCut:
      return msgFindEndCut;
    case TFindingId::EndJunk:
      return msgFindEndJunk;
    case TFindingId::EndZeros:
      return msgFindEndZeros;
    case TFindingId::FrameCrc:
      return msgFindFrameCrc;
    case TFindingId::FrameCrcOk:
      return msgFindFrameCrcOk;
    case TFindingId::VbrFrames:
      return msgFindVbrFrames;
    case TFindingId::VbrBytes:
      return msgFindVbrBytes;
    case TFindingId::VbrOk:
      return msgFindVbrOk;
    case TFindingId::LameTagCrc:
      return msgFindLameTagCrc;
    case TFindingId::LameTagCrcOk:
      return msgFindLameTagCrcOk;
    case TFindingId::MusicCrc:
      return msgFindMusicCrc;
    case TFindingId::MusicShort:
      return msgFindMusicShort;
    case TFindingId::MusicCrcGain:
      return msgFindMusicCrcGain;
    case TFindingId::MusicCrcOk:
      return msgFindMusicCrcOk;
    case TFindingId::Id3v2Second:
      return msgFindId3v2Second;
    case TFindingId::Id3v2NotFirst:
      return msgFindId3v2NotFirst;
    case TFindingId::Id3v2Unread:
      return msgFindId3v2Unread;
    case TFindingId::JunkStart:
      return msgFindJunkStart;
    case TFindingId::RiffStart:
      return msgFindRiffStart;
    case TFindingId::ZerosStart:
      break;
  }
  return msgFindZerosStart;
}

bool Listed(const TFinding& F, bool All) { return All || IsProblem(F); }

}  // namespace

std::string FindingText(const TFinding& F) {
  constexpr std::size_t kListedPositions = 3;
  TValues Values = {
      {"kind", F.Kind},
      {"pos", HexText(F.Pos)},
      {"n", std::to_string(F.Count)},
      {"k", std::to_string(F.Part)},
      {"f", std::to_string(F.Stated)},
      {"b", std::to_string(F.Stated)},
      {"ftime", MinutesText(F.StatedTime)},
      {"ntime", MinutesText(F.CountTime)},
      {"positions", PositionsText(F.Positions, kListedPositions)},
  };
  if (F.Id == TFindingId::Id3v2Unread) Values.emplace_back("reason", ReasonText(F));
  return Fill(Msg(MessageOf(F.Id)), Values);
}

bool HasListedFinding(const TResultRow& Row, bool All) {
  for (const TFinding& F : Row.Findings)
    if (Listed(F, All)) return true;
  return false;
}

std::string FindingLines(const TResultRow& Row, bool All) {
  std::string Lines;
  for (const TFinding& F : Row.Findings) {
    if (!Listed(F, All)) continue;
    const std::string Directory = Row.SubItems.size() > siDirectory ? Row.SubItem(siDirectory) : "";
    Lines += PrintableName(Directory) + '\t' + PrintableName(Row.Caption) + '\t' + SeverityName(F.Severity) +
             '\t' + FindingCode(F.Id) + '\t' + FindingText(F) + "\r\n";
  }
  return Lines;
}

void WriteFindings(std::ostream& Out, const std::vector<TResultRow>& Rows, bool All) {
  for (const TResultRow& Row : Rows) Out << FindingLines(Row, All);
  Out.flush();
  if (!Out) throw std::ios_base::failure("The findings could not be written");
}

void SaveFindings(const std::string& FileName, const std::vector<TResultRow>& Rows, bool All) {
  std::string Text;
  for (const TResultRow& Row : Rows) Text += FindingLines(Row, All);
  SaveText(FileName, Text);
}

}  // namespace velorin

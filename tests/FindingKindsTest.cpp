// The table of finding kinds against the default texts and the JSON values: every kind has its
// own text, and each text and each finding's JSON shows exactly the values its row names.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "FindingKinds.h"
#include "FindingText.h"
#include "JsonReport.h"
#include "MessageTable.h"
#include "ResultRow.h"

namespace velorin {
namespace {

// One finding of Id with every value set, none to a value another one has.
TFinding Full(TFindingId Id) {
  TFinding F;
  F.Id = Id;
  F.Kind = "Xing";
  F.Pos = 0x1111;
  F.Count = 2222;
  F.Part = 3333;
  F.Stated = 4444;
  F.StatedTime = 55555;
  F.CountTime = 66666;
  F.Reason = TId3v2Reason::SizeByte;
  F.Positions = {0x7777, 0x8888, 0x9999, 0xAAAA};
  F.SystemText = "Input/output error";
  F.Times = {1000, 2000, 3000, 4000};
  return F;
}

// Each value, and an edit that changes what it shows: the positions show in two placeholders.
struct TValueEdit {
  unsigned Value;
  const char* Name;
  std::function<void(TFinding&)> Edit;
};
const TValueEdit kValueEdits[] = {
    {fvKind, "kind", [](TFinding& F) { F.Kind = "VBRI"; }},
    {fvPos, "pos", [](TFinding& F) { F.Pos = 0x1212; }},
    {fvCount, "count", [](TFinding& F) { F.Count = 2323; }},
    {fvPart, "part", [](TFinding& F) { F.Part = 3434; }},
    // A date is the stated value as seconds since the epoch.
    {fvStated | fvDate, "stated", [](TFinding& F) { F.Stated = 4545; }},
    {fvStatedTime, "stated-time", [](TFinding& F) { F.StatedTime = 56565; }},
    {fvCountTime, "count-time", [](TFinding& F) { F.CountTime = 67676; }},
    {fvPositions | fvPlaces, "positions", [](TFinding& F) { F.Positions[1] = 0x8989; }},
    {fvPlaces, "places", [](TFinding& F) { F.Times[1] = 2345; }},
    {fvReason, "reason", [](TFinding& F) { F.Reason = TId3v2Reason::PastEnd; }},
    {fvError, "error", [](TFinding& F) { F.SystemText = "Permission denied"; }},
};

TFindingId IdAt(std::size_t I) { return static_cast<TFindingId>(I); }

TEST(FindingKinds, EveryKindHasItsOwnDefaultText) {
  std::set<int> Messages;
  for (std::size_t I = 0; I < kFindingKindCount; ++I) {
    const TFindingKind& Kind = FindingKind(IdAt(I));
    SCOPED_TRACE(Kind.Code);
    EXPECT_FALSE(Msg(Kind.Message).empty());
    EXPECT_TRUE(Messages.insert(Kind.Message).second) << "message " << Kind.Message << " twice";
  }
  for (const int Reason : {msgReasonVersion, msgReasonVersionFF, msgReasonSizeByte, msgReasonPastEnd})
    EXPECT_FALSE(Msg(Reason).empty()) << Reason;
}

// A placeholder the row does not name stays in the text as it is, and a value the row names but
// the text leaves out does not change it.
TEST(FindingKinds, DefaultTextsShowExactlyTheValuesOfTheirRow) {
  for (std::size_t I = 0; I < kFindingKindCount; ++I) {
    const TFindingKind& Kind = FindingKind(IdAt(I));
    const TFinding F = Full(IdAt(I));
    const std::string Text = FindingText(F);
    SCOPED_TRACE(std::string(Kind.Code) + ": " + Text);
    EXPECT_EQ(Text.find('{'), std::string::npos);
    for (const TValueEdit& E : kValueEdits) {
      TFinding Other = F;
      E.Edit(Other);
      EXPECT_EQ(FindingText(Other) != Text, (Kind.Values & E.Value) != 0) << E.Name;
    }
  }
}

// The JSON values of every kind are exactly those its row names, each under its placeholder's
// name and following its own field.
TEST(FindingKinds, JsonValuesAreExactlyThoseOfTheirRow) {
  const std::pair<unsigned, const char*> kNames[] = {
      {fvKind, "kind"},
      {fvPos, "pos"},
      {fvCount, "count"},
      {fvPart, "part"},
      {fvStated, "stated"},
      {fvStatedTime, "stated_time_ms"},
      {fvCountTime, "count_time_ms"},
      {fvPositions, "positions"},
      {fvReason, "reason"},
      {fvError, "error"},
      {fvPlaces, "places"},
      {fvDate, "date"},
  };
  for (std::size_t I = 0; I < kFindingKindCount; ++I) {
    const TFindingKind& Kind = FindingKind(IdAt(I));
    const TFinding F = Full(IdAt(I));
    const TJson Values = FindingJson(F)["values"];
    SCOPED_TRACE(std::string(Kind.Code) + ": " + Values.dump());
    std::set<std::string> Expected;
    for (const auto& [Value, Name] : kNames)
      if ((Kind.Values & Value) != 0) Expected.insert(Name);
    // Full has more positions than are listed.
    if ((Kind.Values & (fvPositions | fvPlaces)) != 0) Expected.insert("more_positions");
    std::set<std::string> Names;
    for (const auto& Item : Values.items()) Names.insert(Item.key());
    EXPECT_EQ(Names, Expected);
    for (const TValueEdit& E : kValueEdits) {
      TFinding Other = F;
      E.Edit(Other);
      EXPECT_EQ(FindingJson(Other)["values"] != Values, (Kind.Values & E.Value) != 0) << E.Name;
    }
  }
}

// The reason's own text has its version filled in.
TEST(FindingKinds, UnreadTagNamesItsVersion) {
  TFinding F = Full(TFindingId::Id3v2Unread);
  F.Reason = TId3v2Reason::Version;
  F.Part = 5;
  EXPECT_EQ(FindingText(F),
            "ID3v2 tag at the start that cannot be skipped (version 2.5); first frame at 001111");
}

// A message file's text, and a value filled into it, can add neither a field nor a line to the
// saved findings: their control characters show as "?" like those of names.
TEST(FindingKinds, TextsKeepTheirLineAndField) {
  const std::string Saved = MessageTable[msgFindUnreadable];
  MessageTable[msgFindUnreadable] = "tab\there\r\nnext {error}";
  TResultRow Row;
  Row.Caption = "x.mp3";
  Row.SubItems.assign(kSubItemCount, "");
  TFinding F = Full(TFindingId::Unreadable);
  F.Severity = TSeverity::Error;
  F.SystemText = "why\tnot";
  Row.Findings = {F};
  const std::string Lines = FindingLines(Row);
  MessageTable[msgFindUnreadable] = Saved;
  EXPECT_EQ(Lines, "\tx.mp3\terror\tunreadable\ttab?here??next why?not\r\n");
}

// A Layer I or II frame's fault comes as a code (or, from an older catalogue, as its word): its
// text is the message's, translated with the others, and its JSON value the word.
TEST(FindingKinds, Layer12FaultsAreMessages) {
  struct TCase {
    const char* Code;
    const char* Word;
    int Message;
  };
  const TCase Cases[] = {{"Allocation", "allocation", msgFaultAllocation},
                         {"ScaleFactor", "scalefactor", msgFaultScaleFactor},
                         {"SampleCode", "sample code", msgFaultSampleCode},
                         {"PastEnd", "data past the frame's end", msgFaultPastEnd}};
  for (const TCase& C : Cases) {
    for (const char* Kind : {C.Code, C.Word}) {
      SCOPED_TRACE(Kind);
      TFinding F = Full(TFindingId::Layer12Samples);
      F.Kind = Kind;
      EXPECT_EQ(KindWord(F), C.Word);
      EXPECT_EQ(FindingJson(F)["values"]["kind"], C.Word);
      EXPECT_EQ(KindText(F), C.Word);
      const std::string Saved = MessageTable[static_cast<std::size_t>(C.Message)];
      MessageTable[static_cast<std::size_t>(C.Message)] = "Mot";
      const std::string Text = FindingText(F);
      MessageTable[static_cast<std::size_t>(C.Message)] = Saved;
      EXPECT_TRUE(Text.ends_with("): Mot")) << Text;
    }
  }
  // Another finding's kind is its own, whatever it reads.
  TFinding Tag = Full(TFindingId::EndTag);
  Tag.Kind = "Allocation";
  EXPECT_EQ(KindText(Tag), "Allocation");
  EXPECT_EQ(KindWord(Tag), "Allocation");
}

// Every message has an English text, the one the table starts with.
TEST(FindingKinds, EveryMessageHasItsDefault) {
  for (int I = 0; I < kMessageCount; ++I) {
    EXPECT_NE(std::string(MessageDefault(I)), "") << "message " << I;
    EXPECT_EQ(Msg(I), MessageDefault(I)) << "message " << I;
  }
}

}  // namespace
}  // namespace velorin

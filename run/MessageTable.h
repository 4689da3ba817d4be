#pragma once

#include <array>
#include <string>

namespace velorin {

// Every message by its index: captions, hints and the texts the run, the rows and the details
// write. The index is the key a message file gives the message's translation under, so a message
// keeps its number; a new one takes the next.
enum TMessage : int {
  msgDirectory = 0,
  msgDirectoryHint = 1,
  msgBrowse = 2,
  msgHexadecimal = 3,
  msgUnitHint = 4,
  msgExecute = 5,
  msgExecuteHint = 6,
  msgSave = 7,
  msgSaveHint = 8,
  msgFiles = 9,
  msgFilesHint = 10,
  msgFileDate = 11,
  msgCalculatedSize = 12,
  msgCalculatedSizeHint = 13,
  msgRealSize = 14,
  msgRealSizeHint = 15,
  msgDifference = 16,
  msgDifferenceHint = 17,
  msgId3v1Caption = 18,
  msgId3v1Hint = 19,
  msgLastFrameCaption = 20,
  msgLastFrameHint = 21,
  msgSynchroErrors = 22,
  msgSynchroErrorsList = 23,
  msgSynchroErrorsListHint = 24,
  msgSynchroLast = 25,
  msgSynchroLastHint = 26,
  msgSynchroExpected = 27,
  msgSynchroExpectedHint = 28,
  msgSynchroFound = 29,
  msgSynchroFoundHint = 30,
  msgSynchroDifference = 31,
  msgSynchroDifferenceHint = 32,
  msgAbout = 33,
  msgClose = 34,
  msgCloseHint = 35,
  msgEndsWithId3v1 = 36,
  msgLastFrameTruncated = 37,
  msgLastFrameInvalid = 38,
  msgAborted = 39,
  msgFinished = 40,
  msgSort = 41,
  msgSortHint = 42,
  msgSortByName = 43,
  msgSortByDirectory = 44,
  msgAboutCaption = 45,
  msgBravaTagCaption = 46,
  msgBravaTagFound = 47,
  msgDirectoryNotFound = 48,
  msgUnit = 49,
  msgDecimal = 50,
  msgTime = 51,
  // What the findings say, and the window's findings controls.
  msgFindEndTag = 52,
  msgFindEndTagTwice = 53,
  msgFindApeSize = 54,
  msgFindLyricsBegin = 55,
  msgFindEndCut = 56,
  msgFindEndJunk = 57,
  msgFindEndZeros = 58,
  msgFindFrameCrc = 59,
  msgFindFrameCrcOk = 60,
  msgFindVbrFrames = 61,
  msgFindVbrBytes = 62,
  msgFindVbrOk = 63,
  msgFindLameTagCrc = 64,
  msgFindLameTagCrcOk = 65,
  msgFindMusicCrc = 66,
  msgFindMusicShort = 67,
  msgFindMusicCrcGain = 68,
  msgFindMusicCrcOk = 69,
  msgFindId3v2Second = 70,
  msgFindId3v2NotFirst = 71,
  msgFindId3v2Unread = 72,
  msgFindJunkStart = 73,
  msgFindRiffStart = 74,
  msgFindZerosStart = 75,
  msgReasonVersion = 76,
  msgReasonVersionFF = 77,
  msgReasonSizeByte = 78,
  msgReasonPastEnd = 79,
  msgFindings = 80,
  msgFindingsHint = 81,
  msgSaveFindings = 82,
  msgSaveFindingsHint = 83,
  msgMusicCrc = 84,
  msgMusicCrcHint = 85,
  msgFindUnreadable = 86,
  msgFindEndTagLarge = 87,
  msgFindMore = 88,
  // What the checks of the audio data say, and the window's control that asks for the deep one.
  msgFindLayer3SideInfo = 89,
  msgFindLayer3Reservoir = 90,
  msgFindLayer3ReservoirStart = 91,
  msgFindLayer3Overflow = 92,
  msgFindModeSwitch = 93,
  msgFindLayer3Huffman = 94,
  msgFindLayer12Samples = 95,
  msgFindAudioOk = 96,
  msgDeep = 97,
  msgDeepHint = 98,
  // The window's message boxes: a file the desktop could not open ({path} is its path), and an
  // error no handler expected.
  msgOpenMissing = 99,
  msgOpenDenied = 100,
  msgOpenNoPlayer = 101,
  msgUnexpectedError = 102,
  // The status line: how a run ended, and the file under test beside the number of files done.
  msgOutcomeClean = 103,
  msgOutcomeProblems = 104,
  msgCountFile = 105,
  msgCountFiles = 106,
  msgCountError = 107,
  msgCountErrors = 108,
  msgCountWarning = 109,
  msgCountWarnings = 110,
  msgErrorsAndWarnings = 111,
  msgProgress = 112,
  // The files list: the choice that hides intact files, and a row's hint ({path} its folder).
  msgProblemsOnly = 113,
  msgProblemsOnlyHint = 114,
  msgRowFolder = 115,
  // The files list's row menu.
  msgRowOpen = 116,
  msgRowOpenFolder = 117,
  msgRowCopyPath = 118,
  msgRowCopyFindings = 119,
  // What the files list's pictures and marks stand for, below its hint.
  msgFilesLegend = 120,
  // What the catalogue of audio checksums finds, the window's controls for it and its place in
  // the About box ({path}).
  msgFindTagsChanged = 121,
  msgFindAudioChanged = 122,
  msgFindAudioRewritten = 123,
  msgFindAudioGainChanged = 124,
  msgFindNotCheckedSince = 125,
  msgRememberChecksums = 126,
  msgRememberChecksumsHint = 127,
  msgChangedOnly = 128,
  msgChangedOnlyHint = 129,
  msgAboutCatalogue = 130,
  // What a Layer I or II frame breaks first: the {kind} of its finding.
  msgFaultAllocation = 131,
  msgFaultScaleFactor = 132,
  msgFaultSampleCode = 133,
  msgFaultPastEnd = 134,
  // More of what the checks of the audio data say.
  msgFindLayer3Overlap = 135,
  msgFindDualChannelSwitch = 136,
};
inline constexpr int kMessageCount = 137;

// The user-interface texts by index, the English defaults (MessageDefault) until the window
// replaces them from a message file at start, before anything reads them.
extern std::array<std::string, kMessageCount> MessageTable;

// The English text of message Index as the program carries it.
const char* MessageDefault(int Index);

inline const std::string& Msg(int Index) { return MessageTable[static_cast<std::size_t>(Index)]; }

}  // namespace velorin

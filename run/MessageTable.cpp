/*
 * Holds the built-in English text of every user-interface message and builds from it the live
 * table that Msg reads. Each row pairs a message number with its default text. Two compile-time
 * checks make the row count equal kMessageCount and put each row at its message's position, so any
 * text is found by indexing with its number, without a search. MessageTable is filled with copies
 * of the defaults when this file's statics are initialised. Those copies can be replaced later,
 * while MessageDefault keeps returning the built-in English text.
 */
#include "MessageTable.h"

#include <cstddef>
#include <iterator>

namespace velorin {

namespace {

// Pairs a message number with its English default. It is an aggregate of an enum and a pointer, so
// the whole table can be a constexpr array that static_assert can inspect.
struct TMessageRow {
  // Must equal the row's own index in kMessageRows. RowsInOrder stops the build otherwise, and
  // both Defaults and MessageDefault index the rows by message number on that promise.
  TMessage Id;
  // Points at a string literal, so the text lives for the whole program and MessageDefault can
  // hand the pointer out without copying. The text is kept exactly as written, including '&'
  // characters and brace placeholders such as {count}, {pos} or {path}; nothing in this file fills
  // them in. Long texts are split over adjacent literals, which the compiler joins into one.
  const char* Default;
};

// One row per message, in the order of their numbers.
constexpr TMessageRow kMessageRows[] = {
    {msgDirectory, "&Directory"},
    {msgDirectoryHint, "Directory where the mp3 files are"},
    {msgBrowse, "&Browse..."},
    {msgHexadecimal, "&Hexadecimal"},
    {msgUnitHint, "If checked, all positions will be displayed in hexadecimal"},
    {msgExecute, "&Execute"},
    {msgExecuteHint, "Tests the files in the specified directory"},
    {msgSave, "&Save"},
    {msgSaveHint, "Saves the test results in a file"},
    {msgFiles, "&Files"},
    {msgFilesHint,
     "Choose the file whose test results will appear in the box to the right, double-click to load in "
     "your mp3 player"},
    {msgFileDate, "File date"},
    {msgCalculatedSize, "Calculated size"},
    {msgCalculatedSizeHint, "Size the file should have if it was correct"},
    {msgRealSize, "Real size"},
    {msgRealSizeHint, "Size the file has (minus 128 bytes for the Id3v1 tag if present)"},
    {msgDifference, "Difference"},
    {msgDifferenceHint, "Difference between the Calculated size and the Real size"},
    {msgId3v1Caption, "Id3v1 tag"},
    {msgId3v1Hint, "There is an Id3v1 tag at the end of the file"},
    {msgLastFrameCaption, "Last frame"},
    {msgLastFrameHint, "Error found when analyzing the last frame"},
    {msgSynchroErrors, "Synchronization errors"},
    {msgSynchroErrorsList, "Synchronization errors list"},
    {msgSynchroErrorsListHint,
     "Choose the position of the synchronization error whose details will appear in the box to the "
     "right"},
    {msgSynchroLast, "Last ok frame found"},
    {msgSynchroLastHint, "Position where the last correct frame was found"},
    {msgSynchroExpected, "Next expected frame"},
    {msgSynchroExpectedHint, "Position where the next correct frame was expected"},
    {msgSynchroFound, "Next frame found"},
    {msgSynchroFoundHint, "Position where the next correct frame was found"},
    {msgSynchroDifference, "Difference"},
    {msgSynchroDifferenceHint,
     "Difference between the expected position and the found position. Usually, they sound like "
     "\"drop-outs\""},
    {msgAbout, "About..."},
    {msgClose, "Close"},
    {msgCloseHint, "Quit Velorin"},
    {msgEndsWithId3v1, "Ends with Id3v1 tag"},
    {msgLastFrameTruncated, "Last frame truncated"},
    {msgLastFrameInvalid, "Last frame invalid"},
    {msgAborted, "Aborted"},
    {msgFinished, "Finished"},
    {msgSort, "Sort"},
    {msgSortHint, "Sort the file list by file name or by directory"},
    {msgSortByName, "Name"},
    {msgSortByDirectory, "Directory"},
    {msgAboutCaption, "About"},
    {msgBravaTagCaption, "Brava tag"},
    {msgBravaTagFound, "Brava tag found"},
    {msgDirectoryNotFound, "Directory not found"},
    {msgUnit, "Unit"},
    {msgDecimal, "Decimal"},
    {msgTime, "Time"},
    // What the findings say, and the window's findings controls.
    {msgFindEndTag, "{kind} tag at {pos} ({count} bytes) after the audio"},
    {msgFindEndTagTwice, "Second ID3v1 tag at {pos}"},
    {msgFindApeSize, "APE tag footer at {pos} with an impossible size ({count} bytes)"},
    {msgFindLyricsBegin, "Lyrics3v2 trailer at {pos} without its LYRICSBEGIN"},
    {msgFindEndCut, "Last frame at {pos} cut: {part} of its {count} bytes are there"},
    {msgFindEndJunk, "{count} bytes of unknown data after the last frame at {pos}"},
    {msgFindEndZeros, "{count} zero bytes after the last frame at {pos}"},
    {msgFindFrameCrc, "CRC mismatch in {part} of {count} protected frames (at {positions})"},
    {msgFindFrameCrcOk, "CRC correct in all {count} protected frames"},
    {msgFindVbrFrames,
     "{kind} header says {stated} frames ({stated-time}); the stream has {count} ({count-time})"},
    {msgFindVbrBytes, "{kind} header says {stated} bytes; the stream has {count}"},
    {msgFindVbrOk, "{kind} header's frame and byte counts agree with the stream"},
    {msgFindLameTagCrc, "LAME tag CRC mismatch in the {kind} frame at {pos}"},
    {msgFindLameTagCrcOk, "LAME tag CRC correct in the {kind} frame at {pos}"},
    {msgFindMusicCrc, "Audio data differs from the encoder's music CRC"},
    {msgFindMusicShort, "The audio is {count} bytes shorter than the LAME tag records"},
    {msgFindMusicCrcGain,
     "Audio changed by a gain tool (MP3GAIN_UNDO in the APE tag); music CRC not applicable"},
    {msgFindMusicCrcOk, "Audio data matches the encoder's music CRC"},
    {msgFindId3v2Second, "Second ID3v2 tag at {pos} ({count} bytes)"},
    {msgFindId3v2NotFirst,
     "ID3v2 tag at {pos} does not begin the file: {count} bytes of unknown data before it"},
    {msgFindId3v2Unread, "ID3v2 tag at the start that cannot be skipped ({reason}); first frame at {pos}"},
    {msgFindJunkStart, "{count} bytes of unknown data before the first frame at {pos}"},
    {msgFindRiffStart, "{count} bytes of a RIFF header before the first frame at {pos}"},
    {msgFindZerosStart, "{count} zero bytes before the first frame at {pos}"},
    {msgReasonVersion, "version 2.{version}"},
    {msgReasonVersionFF, "version or revision 0xFF"},
    {msgReasonSizeByte, "a size byte of 0x80 or more"},
    {msgReasonPastEnd, "its size reaches past the end of the file"},
    {msgFindings, "Findings"},
    {msgFindingsHint, "What else the check found in the selected file"},
    {msgSaveFindings, "Save fi&ndings..."},
    {msgSaveFindingsHint, "Save the errors and warnings of all files as a tab-separated text file"},
    {msgMusicCrc, "&Verify audio checksums (slower)"},
    {msgMusicCrcHint, "Compare the audio with the music CRC its encoder stored in the LAME tag"},
    {msgFindUnreadable, "Cannot be read: {error}"},
    {msgFindEndTagLarge, "{kind} tag at {pos} is unusually large: {count} bytes"},
    {msgFindMore, "{count} more findings of the same kind"},
    // What the checks of the audio data say, and the window's control that asks for the deep one.
    {msgFindLayer3SideInfo,
     "Side information out of range in {part} of {count} frames (at {places}): {kind}"},
    {msgFindLayer3Reservoir,
     "Frames with a short bit reservoir: {part}; the first asks for {stated} bytes (main_data_begin), "
     "{count} are there (at {places})"},
    {msgFindLayer3ReservoirStart,
     "The first frame at {pos} uses {stated} bytes of bit reservoir from before the stream"},
    {msgFindLayer3Overflow, "Frames whose granules need more bits than the frame has: {part} (at {places})"},
    {msgFindModeSwitch, "Frames where the number of channels changes: {part} (at {places})"},
    {msgFindLayer3Huffman,
     "Huffman data past its end or an unknown code in {part} of {count} granules (at {places})"},
    {msgFindLayer12Samples, "Forbidden code in {part} of {count} frames (at {places}): {kind}"},
    {msgFindAudioOk, "Audio data of {count} frames checked"},
    {msgDeep, "Check the a&udio data (slower)"},
    {msgDeepHint,
     "Read the audio data of every frame as a decoder would, without playing it: scale factors, "
     "Huffman codes and sample codes"},
    // The window's message boxes: a file the desktop could not open ({path} is its path), and an
    // error no handler expected.
    {msgOpenMissing, "No such file or directory: {path}"},
    {msgOpenDenied, "Permission denied: {path}"},
    {msgOpenNoPlayer, "No application is associated with this file: {path}"},
    {msgUnexpectedError, "Unexpected error"},
    // The status line: how a run ended, and the file under test beside the number of files done.
    {msgOutcomeClean, "{status}: {files}, no problems"},
    {msgOutcomeProblems, "{status}: {files}, {count} with problems ({kinds})"},
    {msgCountFile, "{count} file"},
    {msgCountFiles, "{count} files"},
    {msgCountError, "{count} error"},
    {msgCountErrors, "{count} errors"},
    {msgCountWarning, "{count} warning"},
    {msgCountWarnings, "{count} warnings"},
    {msgErrorsAndWarnings, "{errors}, {warnings}"},
    {msgProgress, "{files} done: {path}"},
    // The files list: the choice that hides intact files, and a row's hint ({path} its folder).
    {msgProblemsOnly, "Only files with &problems"},
    {msgProblemsOnlyHint,
     "Show only the files in which the check found a problem; Save still writes every file"},
    {msgRowFolder, "Folder: {path}"},
    // The files list's row menu.
    {msgRowOpen, "&Open"},
    {msgRowOpenFolder, "Open containing fo&lder"},
    {msgRowCopyPath, "&Copy path"},
    {msgRowCopyFindings, "Copy findin&gs"},
    // What the files list's pictures and marks stand for, below its hint.
    {msgFilesLegend,
     "Green: intact \u00B7 red base: last frame cut or invalid \u00B7 broken side: synchronization "
     "errors \u00B7 yellow or red !: warnings or errors"},
    // What the catalogue of audio checksums finds, the window's controls for it and its place in
    // the About box ({path}).
    {msgFindTagsChanged, "The tags changed since {date}; the audio is the same"},
    {msgFindAudioChanged,
     "The audio changed since {date} without the file being modified: damage on the disk?"},
    {msgFindAudioRewritten,
     "The audio changed since {date} and so did the file: re-encoded or cut by an editor, or damaged "
     "in a copy"},
    {msgFindAudioGainChanged,
     "The audio changed since {date} by a gain tool (its undo record in the APE tag)"},
    {msgFindNotCheckedSince, "Not checked since {date}"},
    {msgRememberChecksums, "Remember chec&ksums"},
    {msgRememberChecksumsHint,
     "Keep each file's audio checksum in the catalogue, so that the next check tells whether the audio "
     "changed; tag edits do not count"},
    {msgChangedOnly, "Changed files onl&y"},
    {msgChangedOnlyHint,
     "Test only the files that are new or changed since the catalogue last saw them; the others show "
     "their stored results"},
    {msgAboutCatalogue, "Catalogue of audio checksums: {path}"},
    // What a Layer I or II frame breaks first: the {kind} of its finding.
    {msgFaultAllocation, "allocation"},
    {msgFaultScaleFactor, "scalefactor"},
    {msgFaultSampleCode, "sample code"},
    {msgFaultPastEnd, "data past the frame's end"},
    // What the walk of a FLAC stream finds, and what its decoder finds.
    {msgFindFlacCrc16, "Frame CRC-16 mismatch in {part} of {count} frames (at {places})"},
    {msgFindFlacCrc8, "Frame headers failing their CRC-8: {count} (at {places})"},
    {msgFindFlacLost,
     "Gaps in the frame numbering: {count}; {part} frames ({stated} samples) lost, before {places}"},
    {msgFindFlacJunk, "Stretches of unknown data between frames: {count}; {part} bytes (at {places})"},
    {msgFindFlacTotal,
     "STREAMINFO says {stated} samples ({stated-time}); the frames hold {count} ({count-time})"},
    {msgFindFlacFrameSize,
     "Frames outside STREAMINFO's frame sizes of {stated} to {part} bytes: {count} (at {places})"},
    {msgFindFlacBlockSize,
     "Frames outside STREAMINFO's block sizes of {stated} to {part} samples: {count} (at {places})"},
    {msgFindFlacBlockPastEnd,
     "Metadata block {kind} at {pos} runs past the end of the file: {stated} bytes stated, {count} there"},
    {msgFindFlacBlockTooLong,
     "Metadata block {kind} at {pos} states {stated} bytes, but the first frame begins after {count}"},
    {msgFindFlacNoLastBlock, "The last metadata block at {pos} lacks its last-block flag"},
    {msgFindFlacStreamInfoMissing, "The first metadata block at {pos} is not STREAMINFO"},
    {msgFindFlacStreamInfoLength, "STREAMINFO at {pos} is {stated} bytes long instead of 34"},
    {msgFindFlacStreamInfoValue, "STREAMINFO at {pos} holds an impossible {kind}"},
    {msgFindFlacNoFrames, "No audio frame after the metadata at {pos}"},
    {msgFindFlacNoMarker, "Not a FLAC stream: the file does not begin with \"fLaC\""},
    {msgFindFlacMd5None, "STREAMINFO holds no MD5 of the audio: the encoder did not record one"},
    {msgFindFlacId3v2, "ID3v2 tag of {count} bytes before \"fLaC\": FLAC players may not read it"},
    {msgFindFlacEndTag, "{kind} tag at {pos} ({count} bytes) after the frames: FLAC players may not read it"},
    {msgFindFlacOk, "All {count} frames pass their CRC-8 and CRC-16 checks"},
    {msgFindFlacMd5, "The decoded audio differs from the MD5 in STREAMINFO"},
    {msgFindDecodeFaults, "Faults the decoder found: {count}; the first: {kind}, at {places}"},
    {msgFindFlacMd5Ok, "The decoded audio ({stated} samples) matches the MD5 in STREAMINFO"},
    // The STREAMINFO value that cannot be: the {kind} of its finding.
    {msgFlacSampleRate, "sample rate"},
    {msgFlacBlockSize, "block size"},
    {msgFlacSampleSize, "sample size"},
    {msgFlacFrameSize, "frame size"},
    // The window's choice of the formats a run tests.
    {msgFormats, "Fo&rmats"},
    {msgFormatsHint,
     "Which files the check tests in the folder, by their extensions: .mp3; .flac and .fla; .ogg, .oga and "
     ".opus"},
    {msgFindFlacCut,
     "The stream is cut in the frame at {pos}: the frames before it hold {count} samples ({count-time}) "
     "of the {stated} STREAMINFO states ({stated-time})"},
    {msgFindFlacCutNoTotal, "The stream is cut in the frame at {pos}, after {count} samples ({count-time})"},
    {msgFindFlacJunkStart, "{count} bytes of unknown data between the metadata and the first frame at {pos}"},
    {msgFindFlacEndJunk,
     "{count} bytes of unknown data after the last frame at {pos}: neither audio nor a tag"},
    // What a decoder complains of first: the {kind} of its finding.
    {msgDecodeLostSync, "lost sync"},
    {msgDecodeBadHeader, "a frame header that does not hold together"},
    {msgDecodeFrameCrc, "a frame failing its CRC-16"},
    {msgDecodeUnparseable, "a frame that does not parse"},
    {msgDecodeBadMetadata, "a damaged metadata block"},
    {msgDecodeEndsEarly, "the audio ends before its stated length"},
    {msgDecodeHole, "data missing between pages"},
    {msgDecodeBadPacket, "a packet the decoder rejects"},
    {msgDecodeBadLink, "a stream link that cannot be read"},
    {msgDecodeFailure, "the decoder could not go on"},
    // More of what the checks of the audio data say.
    {msgFindLayer3Overlap,
     "Frames whose main data begins inside the previous frame's granules: {part}; the first by {stated} "
     "bytes (at {places})"},
    {msgFindDualChannelSwitch,
     "Frames where stereo and dual channel (two programmes) change places: {part} (at {places})"},
    // What the walk of an Ogg stream finds.
    {msgFindOggCrc, "Page CRC mismatch in {part} of {count} pages (at {places})"},
    {msgFindOggLost, "Gaps in the page numbering: {count}; {part} pages lost, before {places}"},
    {msgFindOggRepeat, "Pages repeated: {count}, {part} of them exact copies (at {places})"},
    {msgFindOggGranule,
     "Pages whose granule position is out of line: {count}, the first {stated} (at {places})"},
    {msgFindOggGranuleUnset,
     "Pages whose granule position does not fit the packets ending on them: {count} (at {places})"},
    {msgFindOggContinued, "Pages whose continued flag contradicts the page before: {count} (at {places})"},
    {msgFindOggJunk, "Stretches of unknown data between pages: {count}; {part} bytes (at {places})"},
    {msgFindOggFlacHeader, "FLAC frames in Ogg with a damaged header: {count} (at {places})"},
    {msgFindOggFlacCrc16, "FLAC frames in Ogg failing their CRC-16: {part} of {count} (at {places})"},
    {msgFindOggNoBos, "Streams without their first page (no BOS): {count} (at {places})"},
    {msgFindOggNoEos, "Streams ending without their last page (no EOS): {count} (at {places})"},
    {msgFindOggAfterEos, "Pages after their stream's last page: {count} (at {places})"},
    {msgFindOggBosInside, "Pages marked as a stream's first inside it: {count} (at {places})"},
    {msgFindOggPacketCut, "Streams whose last page ends inside a packet: {count} (at {places})"},
    {msgFindOggVersion, "Pages of an unknown version or with unknown flags: {count} (at {places})"},
    {msgFindOggHeaderMissing, "Streams lacking a codec header: {count}, the first: {kind} (at {places})"},
    {msgFindOggHeaderDamaged,
     "Codec headers holding a value that cannot be: {count}, the first: {kind} (at {places})"},
    {msgFindOggHeaderPlace,
     "Codec headers not on pages of their own: {count}, the first: {kind} (at {places})"},
    {msgFindOggOtherCodec, "Streams of another codec, checked as pages only: {count}, the first: {kind}"},
    {msgFindOggStreams, "Pages of streams beyond the 64 a link is followed with: {count}"},
    {msgFindOggId3v2, "ID3v2 tag of {count} bytes before the first page: Ogg players may not read it"},
    {msgFindOggEndTag, "{kind} tag at {pos} ({count} bytes) after the pages: Ogg players may not read it"},
    {msgFindOggEndJunk, "{count} bytes of unknown data after the last page at {pos}"},
    {msgFindOggNoPages, "No Ogg page from {pos} on"},
    {msgFindOggNoMarker, "Not an Ogg stream: the file does not begin with \"OggS\""},
    {msgFindOggOk, "All {count} pages pass their CRC, every stream complete"},
    // The files list's columns, its filter, acting on several rows, saving as JSON Lines, and what a run says
    // of its progress and outcome.
    {msgColName, "Name"},
    {msgColFolder, "Folder"},
    {msgColSize, "Size"},
    {msgColTime, "Time"},
    {msgColFormat, "Format"},
    {msgColProblem, "Problem"},
    {msgColumnsHint,
     "Click a heading to sort by it, again to reverse; right-click the headings to choose the columns"},
    {msgFilter, "Filter"},
    {msgFilterHint, "Shows only the files whose name or folder contains this text (Ctrl+F)"},
    {msgFilterPlaceholder, "Name or folder contains..."},
    {msgShownCount, "{shown} of {files} shown"},
    {msgRowCheckAgain, "Check &again"},
    {msgSaveReportType, "Report (*.txt)"},
    {msgSaveJsonType, "JSON Lines (*.jsonl)"},
    {msgProgressOf, "{done} of {total} files, {left} left — {path}"},
    {msgOutcomeFromCatalogue, "{outcome}; {read} read, {unchanged} unchanged taken from the catalogue"},
    {msgNoFilesFound, "{status}: no {formats} files in {path}"},
    {msgFindSyncErrors, "Synchronization errors: {count}, the largest gap {stated} bytes (at {places})"},
    {msgFindNoFrames, "No audio frame in the file"},
    {msgFindLastFrame,
     "The last frame does not end where the audio does ({count} bytes): the frames end at {pos}"},
    // The files list in problems' order, and repaired copies from the window.
    {msgSortByProblems, "Problems first"},
    {msgRowRepair, "&Write repaired copy..."},
};

constexpr bool RowsInOrder() {
  // Id has int as its underlying type, so comparing it with the index cast to int is a plain
  // integer comparison. The table's few hundred indices fit easily in an int. The first mismatch
  // ends the search with false.
  for (std::size_t I = 0; I < std::size(kMessageRows); ++I)
    if (kMessageRows[I].Id != static_cast<int>(I)) return false;
  // Reached only when every row matched. Together with the size check, this means each number from
  // 0 to kMessageCount - 1 appears exactly once and in order.
  return true;
}
// Catches a forgotten or surplus row. Defaults loops over kMessageCount, not over the rows. With
// fewer rows it would read past the end of kMessageRows, and with more rows it would silently drop
// the extra ones.
static_assert(std::size(kMessageRows) == kMessageCount, "every message needs its row, and only one");
// Together with the size check, this turns any reordering, gap or duplicate among the rows into a
// build error instead of a wrong caption or finding text at run time.
static_assert(RowsInOrder(), "row N must be message N's");

// Builds the initial contents of MessageTable: one std::string per message, in message order, each
// holding that message's English default.
std::array<std::string, kMessageCount> Defaults() {
  // Sized by kMessageCount rather than by the rows; only the size assertion above keeps the two
  // lengths equal.
  std::array<std::string, kMessageCount> Texts;
  for (std::size_t I = 0; I < Texts.size(); ++I) Texts[I] = kMessageRows[I].Default;
  // Returned by value into MessageTable's initialiser, so the strings are moved or the copy is
  // elided rather than the texts being copied a second time.
  return Texts;
}

}  // namespace

// A namespace-scope object, so it is filled during this file's static initialisation, before main
// runs. Its elements are ordinary strings that can be overwritten one by one. Once replaced, Msg
// returns the replacement, while MessageDefault still returns the English text.
std::array<std::string, kMessageCount> MessageTable = Defaults();

// Indexes the rows directly, with no range check. Index must lie between 0 and kMessageCount - 1,
// because a negative Index becomes a huge unsigned index after the cast. The returned pointer is a
// literal's, valid for the whole program, and is never affected by what MessageTable holds.
const char* MessageDefault(int Index) { return kMessageRows[static_cast<std::size_t>(Index)].Default; }

}  // namespace velorin

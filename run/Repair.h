#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResultRow.h"
#include "mpeg/AudioTest.h"

namespace velorin {

// Repaired copies of MP3 files: the file rebuilt from what the frame walk found good, written
// under a folder of its own, checked again and compared with the original before it is kept. The
// original is only ever read.

struct TRepairOptions {
  // Says what would be written; writes nothing.
  bool DryRun = false;
};

// One file to repair: the original, and the path of its copy below the folder.
struct TRepairTarget {
  std::string Source;
  std::string Relative;
};

enum class TRepairState {
  Clean,         // nothing to repair: no copy
  Repaired,      // the copy is written and verified
  WouldRepair,   // a dry run's: the copy that would be written
  Unrepairable,  // only damaged audio, which a copy cannot mend: no copy
  Declined,      // problems a copy might mend, but not safely: Reason says why; no copy
  Failed,        // a copy was due but none is kept (written or not): Reason says why
};

// What the repair of one file did, or would do.
struct TRepairOutcome {
  std::string Source;
  std::string Copy;  // the copy's path, written or not
  TRepairState State = TRepairState::Clean;
  // What was removed or corrected, each a phrase ("junk between frames removed (2 places, 1500
  // bytes)"); the damaged audio kept as it is among them.
  std::vector<std::string> Changes;
  std::string Reason;  // why there is no copy, for Failed and Unrepairable
  int64_t BytesBefore = 0;
  int64_t BytesAfter = 0;
  int64_t FramesKept = 0;
  // Frames with damaged audio, kept as they are.
  int64_t DamagedFrames = 0;
  // The LAME tag's music CRC over the copy's audio: "matches", "does not match", or empty
  // without one or before a copy is checked.
  std::string MusicCrc;
  // The copy was checked again and its frames compared with the original's.
  bool Verified = false;
};

// The word a line starts with: "repaired", "would-repair", "unrepairable", "declined",
// "not-repaired", "clean".
const char* RepairStateName(TRepairState State);

// The file of a run's row, the run's directory Root, and its copy's place: at its path below Root.
TRepairTarget RepairTargetOf(const TResultRow& Row, const std::string& Root);

// Repairs one file into Folder / Target.Relative (the directories created as needed). Never
// replaces a file there, never writes to the original, and leaves no file behind that it did not
// verify. Never throws but EAbort (QuitRequested).
TRepairOutcome RepairFile(const TRepairTarget& Target, const std::string& Folder,
                          const TRepairOptions& Options, const MessagePump& Pump = nullptr);

// The same for several files, in their order: what the window's "Write repaired copy..." runs for
// one row or the rows selected, its folder asked for first and refused as RepairFolderRefusal says.
std::vector<TRepairOutcome> RepairFiles(const std::vector<TRepairTarget>& Targets, const std::string& Folder,
                                        const TRepairOptions& Options, const MessagePump& Pump = nullptr);

// Why copies cannot go into Folder, or nothing: inside one of the directory trees Trees that are
// checked (the copies would be checked the next time), or not a writable directory. Unless
// DryRun, a folder that does not exist yet is created first.
std::optional<std::string> RepairFolderRefusal(const std::string& Folder,
                                               const std::vector<std::string>& Trees, bool DryRun);

// One TAB-separated line (no line end): state, original, copy, changes ("; "-joined), bytes
// before, bytes after, frames kept, "verified" or "not verified", music CRC, reason.
std::string RepairLine(const TRepairOutcome& Outcome);
// The outcome for a person to read, on one line: "repaired: SOURCE -> COPY: CHANGES; 5,000 ->
// 4,800 bytes, 180 frames kept, verified", or the state with why there is no copy.
std::string RepairSummary(const TRepairOutcome& Outcome);
// The same as one JSON object (no line end).
std::string RepairJsonLine(const TRepairOutcome& Outcome);

}  // namespace velorin

#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioChecksum.h"
#include "Findings.h"
#include "ResultRow.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velorin {

// A catalogue that cannot be opened, read or written: damaged, in use by another check, of a later
// version, not a catalogue at all. The text names the file and says what to do; the file is left
// as it was.
class ECatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The checks a row was made with beyond the report's own: a row made with fewer than a run asks
// for does not stand in for its file, and one made with more shows only what the run asks for.
enum TCatalogueCheck : unsigned {
  ccFindings = 1u << 0,
  ccMusicCrc = 1u << 1,
  ccDeep = 1u << 2,
};
unsigned CataloguedChecks(const TFindingOptions& Options);

// How a run records its rows: the checks it makes, and from when on (nanoseconds since the epoch)
// a file's modification time is too recent to tell a later rewrite in the same tick from rot.
struct TRecordedWith {
  unsigned Checks = 0;
  int64_t RacyFromNs = INT64_MAX;
};

// What the catalogue holds of one file.
struct TCatalogueEntry {
  std::string Path;           // its bytes as the listing gave them, from the root's absolute path
  TFileDigest Digest;         // as last checked; the audio's part as last seen intact when it changed since
  TResultRow Row;             // the last check's row; its caption and directory come from Path
  int64_t FirstChecked = 0;   // seconds since the epoch
  int64_t LastChecked = 0;    // the latest check
  int64_t AudioVerified = 0;  // the latest check that found the audio as catalogued
  unsigned Checks = 0;        // TCatalogueCheck bits of the row
  bool ThisVersion = false;   // the row was made by this version of the program
  // Modified too near its check to be sure that a rewrite since changed the time: read again by
  // the next check, and a difference then is a rewrite, not damage.
  bool Unverified = false;

  // Whether the row may stand for the file in a run making Checks.
  bool Serves(unsigned RunChecks) const {
    return ThisVersion && !Unverified && (Checks & RunChecks) == RunChecks;
  }
};

// Drops from Row the findings a run making Checks would not have made; the catalogue's own stay.
void KeepFindingsOf(TResultRow& Row, unsigned Checks);

// The memory of a collection: an SQLite database of each checked file's audio checksum (and
// where it lies), its tags' checksum, its result row and findings, and when it was checked, so
// that the next check tells a change of the audio (damage, an editor, a gain tool) from a tag
// edit. One writer: the run's own thread, in transactions of many files. A second check on the
// same catalogue waits for the first one's transaction; the database runs in WAL mode, so
// readers never wait. A reader, who may not be allowed to create the log's index, makes no file:
// a catalogue no writer holds (no log beside it) is read as it is, one being written through the
// writer's index.
class TCatalogue {
 public:
  // The schema this program writes; a catalogue of an earlier one is upgraded (after a backup),
  // one of a later one refused.
  static constexpr int kSchemaVersion = 2;
  // How long a check waits for another one's transaction before it says the catalogue is busy.
  static constexpr int kBusyMilliseconds = 10'000;

  // $XDG_DATA_HOME/velorin/catalogue.sqlite, with ~/.local/share when XDG_DATA_HOME is unset;
  // empty when neither names a directory.
  static std::string DefaultPath();

  // Opens FileName, creating it and its directory unless ReadOnly; a catalogue this process may
  // not write is opened for reading only (Writable() is then false and Record writes nothing).
  // Reading makes no file beside the catalogue. Anything but a regular file is refused unopened.
  // Throws ECatalogueError.
  explicit TCatalogue(const std::string& FileName, bool ReadOnly = false,
                      int BusyMilliseconds = kBusyMilliseconds);
  // Commits what is pending; a failure there is lost, so a run calls Commit itself.
  ~TCatalogue();
  TCatalogue(const TCatalogue&) = delete;
  TCatalogue& operator=(const TCatalogue&) = delete;

  const std::string& FileName() const { return FFileName; }
  bool Writable() const { return FWritable; }

  // What the catalogue holds of Path, or nothing. Throws ECatalogueError.
  std::optional<TCatalogueEntry> Find(const std::string& Path);
  // Compares the digest of Row (a tested file's; rows without one are left alone) with what the
  // catalogue holds of Path, adds what the comparison finds to Row's findings and records Row,
  // its digest and Now (seconds since the epoch). Audio that changed without the file being
  // modified keeps the catalogued checksum, so the damage is reported again on every check until
  // the file is restored or replaced. Throws ECatalogueError.
  // With records what the row was made with.
  void Record(const std::string& Path, TResultRow& Row, int64_t Now, const TRecordedWith& With = {});
  // Writes what Record gathered. Throws ECatalogueError.
  void Commit();
  // When what Record gathered is due to be written, if anything is; CommitWhenDue writes it then,
  // so that another check waiting for the catalogue never waits long. Throws ECatalogueError.
  std::optional<std::chrono::steady_clock::time_point> CommitDue() const;
  void CommitWhenDue();
  // After a failed Commit: what Record gathered is dropped, and the catalogue stays as it was.
  void Abandon();
  // Whether the file of Device and Inode is the catalogue itself, which no run tests.
  bool IsOwnFile(uint64_t Device, uint64_t Inode) const {
    return FOwnInode != 0 && Device == FOwnDevice && Inode == FOwnInode;
  }

  // Every entry in byte order of the paths. Throws ECatalogueError.
  void ForEach(const std::function<void(TCatalogueEntry&)>& Visit);
  // How many entries lie below the directory Root. Throws ECatalogueError.
  int64_t CountBelow(const std::string& Root);
  // Moves the entries at Old and below it to New (a collection moved or mounted elsewhere): their
  // checksums stay; an empty Old or New is the root "/". Returns how many moved; none when one
  // would land on a path already there. Throws ECatalogueError.
  int64_t Rebase(const std::string& Old, const std::string& New);

 private:
  [[noreturn]] void Fail(const std::string& What, int Code) const;
  void Execute(const char* Sql);
  int64_t PragmaValue(const char* Sql);
  void Upgrade(int From);
  void Backup(int Version);
  // Reads and writes go in transactions of many files: a read one for lookups, made a write one
  // (IMMEDIATE, waiting for another check's) at the first write.
  void BeginBatch(bool Write);
  void EndBatchWhenFull();
  void Write(const std::string& Path, const TResultRow& Row, const TFileDigest& Digest, int64_t First,
             int64_t Last, int64_t Verified, unsigned Checks, bool Unverified);
  TCatalogueEntry ReadEntry(sqlite3_stmt* Row);
  // Appends the stored findings of the file Id.
  void ReadFindings(int64_t Id, std::vector<TFinding>& Findings);
  // The cursor of lookups: on the first entry at or after Path, whether that is Path's.
  bool ScanTo(const std::string& Path);
  void StepScan();
  // Before anything is written and at the end of a transaction, the cursor lets go.
  void ResetScan();

  std::string FFileName;
  sqlite3* FDb = nullptr;
  uint64_t FOwnDevice = 0;
  uint64_t FOwnInode = 0;
  bool FWritable = false;
  enum class TBatch { None, Read, Write };
  TBatch FBatch = TBatch::None;
  int FBatchFiles = 0;
  std::chrono::steady_clock::time_point FBatchStart;
  // Lookups step through the entries in path order from the first one at or after FScanFrom;
  // none lies between FScanFrom and the cursor's.
  sqlite3_stmt* FScan = nullptr;
  enum class TScan { None, Row, End };
  TScan FScanState = TScan::None;
  std::string FScanFrom;
  sqlite3_stmt* FFindings = nullptr;
  sqlite3_stmt* FUpsert = nullptr;
  sqlite3_stmt* FDropFindings = nullptr;
  sqlite3_stmt* FAddFinding = nullptr;
};

// The findings the catalogue gives a file whose digest was Stored and is now Now: none when the
// audio is the same and so are the tags.
std::vector<TFinding> CompareDigests(const TCatalogueEntry& Stored, const TFileDigest& Now);

}  // namespace velorin

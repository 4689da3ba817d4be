#include "Catalogue.h"

#ifndef VELORIN_VERSION
#error "VELORIN_VERSION must be the project's version"
#endif

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace velorin {

namespace {

// "VLRN": tells a catalogue from any other SQLite database.
constexpr int64_t kApplicationId = 0x564C524E;
// A batch is committed after this many files or this long, whichever comes first, so that a
// second check waiting for it never waits long.
constexpr int kBatchFiles = 1000;
constexpr auto kBatchTime = std::chrono::seconds(1);
// Entries a lookup's cursor steps over before it seeks instead: those of a subdirectory between
// two files of a directory, or of files gone since.
constexpr int kScanSteps = 16;

// Each step brings the schema from its index to the next version; a catalogue is upgraded step by
// step in one transaction. Columns of files: path as bytes; device, inode, size and the
// modification time in nanoseconds as the listing gives them; the audio region and its
// checksum; the tags' checksum and a gain tool's undo record; the row (state picture, sub-items
// joined by 0 bytes); the first, latest and latest intact checks in seconds since the epoch; how
// many findings the row has; the row's values: sizes, synchronisation error count and largest
// gap, the listed errors (four numbers each, comma-separated), playing time in milliseconds and
// the listed modification time (null when the listing could not tell it); the checks the row was
// made with (TCatalogueCheck bits), the program's version that made it, and whether the file was
// modified too near its check to tell a rewrite from rot.
// A finding per row of findings, its values as TFinding holds them, lists comma-separated.
constexpr const char* kUpgradeSteps[] = {
    // to version 1
    "CREATE TABLE files(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE, device INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
    " audio_begin INTEGER NOT NULL, audio_end INTEGER NOT NULL, audio_checksum INTEGER NOT NULL,"
    " tags_checksum INTEGER NOT NULL, gain_undo BLOB NOT NULL, state INTEGER NOT NULL,"
    " items BLOB NOT NULL, first_checked INTEGER NOT NULL, last_checked INTEGER NOT NULL,"
    " audio_verified INTEGER NOT NULL, findings INTEGER NOT NULL, calculated_size INTEGER NOT NULL,"
    " real_size INTEGER NOT NULL, sync_error_count INTEGER NOT NULL, largest_gap INTEGER NOT NULL,"
    " sync_errors TEXT NOT NULL, playing_time INTEGER NOT NULL, modified INTEGER);"
    "CREATE TABLE findings(file INTEGER NOT NULL,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, severity INTEGER NOT NULL, tag TEXT NOT NULL,"
    " pos INTEGER NOT NULL, count INTEGER NOT NULL, part INTEGER NOT NULL, stated INTEGER NOT NULL,"
    " stated_time INTEGER NOT NULL, count_time INTEGER NOT NULL, reason INTEGER NOT NULL,"
    " system_text TEXT NOT NULL, positions TEXT NOT NULL, times TEXT NOT NULL,"
    " PRIMARY KEY(file, seq)) WITHOUT ROWID;",
    // to version 2: what each row was made with. Rows of before hold no checks and no version,
    // so that they stand in for no run that asks for more than the report.
    "ALTER TABLE files ADD COLUMN checks INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE files ADD COLUMN version TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE files ADD COLUMN unverified INTEGER NOT NULL DEFAULT 0;",
};
static_assert(std::size(kUpgradeSteps) == TCatalogue::kSchemaVersion, "one upgrade step per version");

constexpr char kFileColumns[] =
    "path, device, inode, size, mtime_ns, audio_begin, audio_end, audio_checksum, tags_checksum, gain_undo,"
    " state, items, first_checked, last_checked, audio_verified, findings, calculated_size, real_size,"
    " sync_error_count, largest_gap, sync_errors, playing_time, modified, checks, version, unverified";

constexpr std::string_view kProgramVersion = VELORIN_VERSION;

std::string Joined(const std::vector<int64_t>& Values) {
  std::string Text;
  for (int64_t V : Values) {
    if (!Text.empty()) Text += ',';
    Text += std::to_string(V);
  }
  return Text;
}

std::vector<int64_t> Split(const std::string& Text) {
  std::vector<int64_t> Values;
  for (std::size_t I = 0; I < Text.size();) {
    std::size_t End = Text.find(',', I);
    if (End == std::string::npos) End = Text.size();
    Values.push_back(std::strtoll(Text.substr(I, End - I).c_str(), nullptr, 10));
    I = End + 1;
  }
  return Values;
}

// The listed synchronisation errors as four numbers each, and back.
std::string SyncErrorsText(const std::vector<TSyncError>& Errors) {
  std::vector<int64_t> Numbers;
  Numbers.reserve(Errors.size() * 4);
  for (const TSyncError& E : Errors) Numbers.insert(Numbers.end(), {E.Time, E.Last, E.Expected, E.Found});
  return Joined(Numbers);
}

std::vector<TSyncError> SyncErrorsFrom(const std::string& Text) {
  const std::vector<int64_t> Numbers = Split(Text);
  std::vector<TSyncError> Errors;
  Errors.reserve(Numbers.size() / 4);
  for (std::size_t I = 0; I + 4 <= Numbers.size(); I += 4)
    Errors.push_back({Numbers[I], Numbers[I + 1], Numbers[I + 2], Numbers[I + 3]});
  return Errors;
}

std::string ColumnBytes(sqlite3_stmt* Row, int Column) {
  const auto* Data = static_cast<const char*>(sqlite3_column_blob(Row, Column));
  return Data == nullptr ? std::string()
                         : std::string(Data, static_cast<std::size_t>(sqlite3_column_bytes(Row, Column)));
}

// A column's bytes where SQLite holds them, until the statement moves on.
std::string_view ColumnView(sqlite3_stmt* Row, int Column) {
  const auto* Data = static_cast<const char*>(sqlite3_column_blob(Row, Column));
  return Data == nullptr
             ? std::string_view()
             : std::string_view(Data, static_cast<std::size_t>(sqlite3_column_bytes(Row, Column)));
}

// The row of a catalogued path: name and directory from it, the rest as stored.
TResultRow StoredRow(const std::string& Path, int State, std::string_view Items, int64_t Size) {
  TResultRow Row;
  const auto Slash = Path.rfind('/');
  Row.Caption = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  // A run picks the files it records by their names, so the name tells the format.
  Row.Format = FormatOfName(Row.Caption).value_or(TFormat::Mp3);
  Row.StateIndex = State;
  Row.ProgressBytes = Size;
  Row.SubItems.reserve(kSubItemCount);
  for (std::size_t I = 0; Row.SubItems.size() < kSubItemCount; ++I) {
    const std::size_t End = std::min(Items.find('\0', I), Items.size());
    Row.SubItems.emplace_back(I <= Items.size() ? Items.substr(I, End - I) : std::string_view());
    I = End;
  }
  Row.SubItems[siDirectory] = Slash == std::string::npos || Slash == 0 ? "/" : Path.substr(0, Slash);
  return Row;
}

// Whether a run making Checks makes a finding of Id; KeptBefore: the finding before it was kept.
bool MadeWith(TFindingId Id, unsigned Checks, bool KeptBefore) {
  using enum TFindingId;
  switch (Id) {
    case TagsChanged:
    case AudioChanged:
    case AudioRewritten:
    case AudioGainChanged:
    case NotCheckedSince:
    case Unreadable:
      return true;
    case MoreFindings:
      return KeptBefore;
    default:
      break;
  }
  if ((Checks & ccFindings) == 0) return false;
  switch (Id) {
    case MusicCrc:
    case MusicShort:
    case MusicCrcGain:
    case MusicCrcOk:
      return (Checks & ccMusicCrc) != 0;
    case Layer3Huffman:
    case Layer12Samples:
    case AudioOk:
    case FlacMd5:
    case DecodeFaults:
    case FlacMd5Ok:
      return (Checks & ccDeep) != 0;
    default:
      return true;
  }
}

// The name SQLite is given: a relative one that began with "file:" would be taken for a URI.
std::string OpenName(const std::string& FileName) {
  return FileName.front() == '/' ? FileName : "./" + FileName;
}

// Name as a URI that opens it read-only, unlocked, with no file beside it: for a catalogue no
// writer holds.
std::string ImmutableUri(const std::string& Name) {
  std::string Uri = "file:";
  for (const char C : Name) {
    const auto B = static_cast<unsigned char>(C);
    if ((B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z') || (B >= '0' && B <= '9') ||
        std::string_view("/._-~").find(C) != std::string_view::npos) {
      Uri += C;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      Uri += {'%', kHex[B >> 4], kHex[B & 15]};
    }
  }
  return Uri + "?immutable=1";
}

// Whether the database Name says it runs in WAL mode (its header's read and write versions).
bool InWalMode(const std::string& Name) {
  std::ifstream File(Name, std::ios::binary);
  char Header[20] = {};
  return File.read(Header, sizeof Header) && Header[18] == 2 && Header[19] == 2;
}

TFinding CatalogueFinding(TFindingId Id, TSeverity Severity, int64_t Since) {
  TFinding F;
  F.Id = Id;
  F.Severity = Severity;
  F.Stated = Since;
  return F;
}

// The schema version a catalogue's header states (user_version, the big-endian word at byte 60 of
// an SQLite file, beside the application id at byte 68), or -1 for a file that is no catalogue.
int HeaderSchemaVersion(const std::string& Name) {
  std::ifstream File(Name, std::ios::binary);
  unsigned char Header[72] = {};
  if (!File.read(reinterpret_cast<char*>(Header), sizeof Header)) return -1;
  const auto Word = [&](int At) {
    return static_cast<int64_t>(Header[At]) << 24 | Header[At + 1] << 16 | Header[At + 2] << 8 |
           Header[At + 3];
  };
  return Word(68) == kApplicationId ? static_cast<int>(Word(60)) : -1;
}

}  // namespace

unsigned CataloguedChecks(const TFindingOptions& Options) {
  if (!Options.Enabled) return 0;
  return ccFindings | (Options.MusicCrc ? ccMusicCrc : 0u) | (Options.Deep ? ccDeep : 0u);
}

void KeepFindingsOf(TResultRow& Row, unsigned Checks) {
  // Whether the finding before was kept: a MoreFindings goes with it.
  bool Kept = true;
  std::size_t To = 0;
  for (std::size_t I = 0; I < Row.Findings.size(); ++I) {
    Kept = MadeWith(Row.Findings[I].Id, Checks, Kept);
    if (!Kept) continue;
    if (To != I) Row.Findings[To] = std::move(Row.Findings[I]);
    ++To;
  }
  Row.Findings.resize(To);
}

std::vector<TFinding> CompareDigests(const TCatalogueEntry& Stored, const TFileDigest& Now) {
  const TFileDigest& Was = Stored.Digest;
  if (Was.AudioChecksum == Now.AudioChecksum &&
      Was.AudioEnd - Was.AudioBegin == Now.AudioEnd - Now.AudioBegin) {
    if (Was.TagsChecksum == Now.TagsChecksum) return {};
    return {CatalogueFinding(TFindingId::TagsChanged, TSeverity::Info, Stored.LastChecked)};
  }
  if (Now.GainUndo != Was.GainUndo && !Now.GainUndo.empty())
    return {CatalogueFinding(TFindingId::AudioGainChanged, TSeverity::Info, Stored.AudioVerified)};
  // Rot keeps the file where it is and its time; a file renamed over it or written within the tick
  // of its last check may look the same but is a rewrite. Audio cut or lengthened behind an
  // unchanged time is no edit a tool owns up to: as rot, whatever its length.
  const bool SameFile = Now.Device == Was.Device && Now.Inode == Was.Inode && !Stored.Unverified;
  if (SameFile && Now.ModifiedNs == Was.ModifiedNs)
    return {CatalogueFinding(TFindingId::AudioChanged, TSeverity::Error, Stored.AudioVerified)};
  return {CatalogueFinding(TFindingId::AudioRewritten, TSeverity::Warning, Stored.AudioVerified)};
}

std::string TCatalogue::DefaultPath() {
  const char* Data = std::getenv("XDG_DATA_HOME");
  std::string Base;
  if (Data != nullptr && *Data == '/') {
    Base = Data;
  } else {
    // Without a home, not the file system's root.
    const char* Home = std::getenv("HOME");
    if (Home == nullptr || *Home != '/') return {};
    Base = std::string(Home) + "/.local/share";
  }
  return Base + "/velorin/catalogue.sqlite";
}

void TCatalogue::Fail(const std::string& What, int Code) const {
  std::string Text = FFileName + ": " + What;
  if (FDb != nullptr && Code != SQLITE_OK) Text += std::string(": ") + sqlite3_errmsg(FDb);
  switch (Code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      Text += " (the catalogue is in use by another check; try again when it has finished)";
      break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    // The one constraint, a path's uniqueness, fails only where the index lost a path.
    case SQLITE_CONSTRAINT:
      Text +=
          " (the catalogue is damaged and was left as it is: restore it from a backup, or move it "
          "away to start a new one)";
      break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      // A log or its index left by another user's check (of an earlier version) keeps a writer out.
      for (const char* Suffix : {"-shm", "-wal"}) {
        const std::string Beside = OpenName(FFileName) + Suffix;
        if (::access(Beside.c_str(), F_OK) == 0 && ::access(Beside.c_str(), W_OK) != 0)
          throw ECatalogueError(Text + " (" + FFileName + Suffix +
                                " belongs to another user and keeps the catalogue from being written: "
                                "remove it when no check is running)");
      }
      Text += " (the catalogue cannot be written here)";
      break;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      Text += " (the catalogue could not be written; what was recorded before is kept)";
      break;
    default:
      break;
  }
  throw ECatalogueError(Text);
}

void TCatalogue::Execute(const char* Sql) {
  char* Message = nullptr;
  const int Code = sqlite3_exec(FDb, Sql, nullptr, nullptr, &Message);
  sqlite3_free(Message);
  if (Code != SQLITE_OK) Fail("cannot be used", Code);
}

int64_t TCatalogue::PragmaValue(const char* Sql) {
  sqlite3_stmt* Statement = nullptr;
  int Code = sqlite3_prepare_v2(FDb, Sql, -1, &Statement, nullptr);
  if (Code != SQLITE_OK) Fail("cannot be read", Code);
  Code = sqlite3_step(Statement);
  const int64_t Value = Code == SQLITE_ROW ? sqlite3_column_int64(Statement, 0) : 0;
  sqlite3_finalize(Statement);
  if (Code != SQLITE_ROW && Code != SQLITE_DONE) Fail("cannot be read", Code);
  return Value;
}

TCatalogue::TCatalogue(const std::string& FileName, bool ReadOnly, int BusyMilliseconds)
    : FFileName(FileName) {
  if (FileName.empty())
    throw ECatalogueError("the catalogue has no place: neither HOME nor XDG_DATA_HOME names a directory");
  const std::string Name = OpenName(FileName);
  struct stat St {};
  const bool Exists = ::stat(Name.c_str(), &St) == 0;
  // A FIFO would block the open, a device be read as a database.
  if (Exists && !S_ISREG(St.st_mode))
    throw ECatalogueError(FFileName + ": is not a regular file; it was left as it is");
  const std::filesystem::path Parent = std::filesystem::path(Name).parent_path();
  if (!ReadOnly && !Exists) {
    std::error_code Error;
    std::filesystem::create_directories(Parent, Error);
  }
  // A catalogue this process may not write is still read; a missing one is created only when
  // asked to write. Writing needs the directory too, for the log beside the file. An older
  // catalogue cannot be read in its old form: a reader that may write it upgrades it as a check
  // would, keeping the copy.
  const int Stated = Exists ? HeaderSchemaVersion(Name) : -1;
  const bool Older = Stated >= 1 && Stated < kSchemaVersion;
  const bool Write = (!ReadOnly || Older) && (!Exists || ::access(Name.c_str(), W_OK) == 0) &&
                     ::access(Parent.c_str(), W_OK | X_OK) == 0;
  int Flags = Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  std::string Open = Name;
  if (!Write && Exists && InWalMode(Name)) {
    // Reading a catalogue in WAL mode would make the log's index beside it. Without a log no
    // writer holds it, and it is read as it is; a writer's log is read through the writer's index.
    struct stat Log {};
    if (::stat((Name + "-wal").c_str(), &Log) != 0 || Log.st_size == 0) {
      Open = ImmutableUri(Name);
      Flags |= SQLITE_OPEN_URI;
    } else if (::access((Name + "-shm").c_str(), F_OK) != 0) {
      throw ECatalogueError(FFileName +
                            ": is being written by another check, or one that was interrupted, and "
                            "cannot be read without writing it; try again when a check that may "
                            "write it has run");
    }
  }
  int Code = sqlite3_open_v2(Open.c_str(), &FDb, Flags, nullptr);
  if (Code != SQLITE_OK) {
    const int Error = errno;
    std::string Text =
        FFileName + ": cannot be opened: " + (FDb ? sqlite3_errmsg(FDb) : std::strerror(Error));
    sqlite3_close(FDb);
    FDb = nullptr;
    throw ECatalogueError(Text);
  }
  try {
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, BusyMilliseconds);
    FWritable = Write && sqlite3_db_readonly(FDb, "main") == 0;
    // Page 1 and the schema: a file that is no database, or is cut short, fails here.
    const int64_t Tables = PragmaValue("SELECT count(*) FROM sqlite_master");
    const int64_t Application = PragmaValue("PRAGMA application_id");
    const auto Version = static_cast<int>(PragmaValue("PRAGMA user_version"));
    if (Tables > 0 && Application != kApplicationId)
      Fail("is not a catalogue of audio checksums; it was left as it is", SQLITE_OK);
    if (Version > kSchemaVersion)
      Fail("was written by a later version of Velorin (catalogue version " + std::to_string(Version) +
               ", this one reads up to " + std::to_string(kSchemaVersion) + "); it was left as it is",
           SQLITE_OK);
    // Every page, and the index of paths against the files: a catalogue cut short or overwritten
    // in the middle is refused before anything is written into it, and so is one whose index lost
    // paths, where a run would record a second entry of a file.
    sqlite3_stmt* Check = nullptr;
    Code = sqlite3_prepare_v2(FDb, "PRAGMA integrity_check(1)", -1, &Check, nullptr);
    std::string Verdict;
    if (Code == SQLITE_OK && (Code = sqlite3_step(Check)) == SQLITE_ROW) {
      Verdict = reinterpret_cast<const char*>(sqlite3_column_text(Check, 0));
      Code = SQLITE_OK;
    }
    sqlite3_finalize(Check);
    if (Code != SQLITE_OK) Fail("cannot be read", Code);
    if (Verdict != "ok") Fail("cannot be read: " + Verdict, SQLITE_CORRUPT);
    if (Version < kSchemaVersion) {
      if (!FWritable)
        Fail(
            "needs an upgrade to this version of Velorin, which only a user who may write it can make; it "
            "was left as it is",
            SQLITE_OK);
      Upgrade(Version);
    }
    if (FWritable) {
      // WAL: readers go on while a check writes; NORMAL: a crash may lose the last batch, never
      // the catalogue.
      Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    }
    // Lookups in the order of a listing touch each page many times: 8 MiB keep those of a large
    // collection's catalogue at hand.
    Execute("PRAGMA cache_size=-8192");
    const std::string Find = std::string("SELECT id, ") + kFileColumns + " FROM files";
    const std::pair<sqlite3_stmt**, std::string> Statements[] = {
        {&FScan, Find + " WHERE path >= ?1 ORDER BY path"},
        {&FFindings,
         "SELECT kind, severity, tag, pos, count, part, stated, stated_time, count_time, reason,"
         " system_text, positions, times FROM findings WHERE file = ?1 ORDER BY seq"},
        {&FUpsert,
         std::string("INSERT INTO files(") + kFileColumns +
             ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19,"
             " ?20, ?21, ?22, ?23, ?24, ?25, ?26)"
             " ON CONFLICT(path) DO UPDATE SET device = ?2, inode = ?3, size = ?4, mtime_ns = ?5,"
             " audio_begin = ?6, audio_end = ?7, audio_checksum = ?8, tags_checksum = ?9,"
             " gain_undo = ?10, state = ?11, items = ?12, last_checked = ?14,"
             " audio_verified = ?15, findings = ?16, calculated_size = ?17, real_size = ?18,"
             " sync_error_count = ?19, largest_gap = ?20, sync_errors = ?21, playing_time = ?22,"
             " modified = ?23, checks = ?24, version = ?25, unverified = ?26 RETURNING id"},
        {&FDropFindings, "DELETE FROM findings WHERE file = ?1"},
        {&FAddFinding,
         "INSERT INTO findings VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
         " ?14, ?15)"},
    };
    for (const auto& [Statement, Sql] : Statements) {
      Code = sqlite3_prepare_v3(FDb, Sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, Statement, nullptr);
      if (Code != SQLITE_OK) Fail("cannot be read", Code);
    }
    // A catalogue just made exists only now.
    if (::stat(Name.c_str(), &St) == 0) {
      FOwnDevice = St.st_dev;
      FOwnInode = St.st_ino;
    }
  } catch (...) {
    for (sqlite3_stmt* S : {FScan, FFindings, FUpsert, FDropFindings, FAddFinding}) sqlite3_finalize(S);
    sqlite3_close_v2(FDb);
    throw;
  }
}

TCatalogue::~TCatalogue() {
  try {
    Commit();
  } catch (const ECatalogueError&) {
    if (FBatch != TBatch::None) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  for (sqlite3_stmt* S : {FScan, FFindings, FUpsert, FDropFindings, FAddFinding}) sqlite3_finalize(S);
  sqlite3_close_v2(FDb);
}

// A copy of the catalogue as it was, beside it, before an upgrade changes it.
void TCatalogue::Backup(int Version) {
  const std::string Copy = FFileName + ".v" + std::to_string(Version) + ".bak";
  sqlite3* Target = nullptr;
  int Code = sqlite3_open_v2(Copy.c_str(), &Target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (Code == SQLITE_OK) {
    sqlite3_backup* Job = sqlite3_backup_init(Target, "main", FDb, "main");
    if (Job == nullptr) {
      Code = sqlite3_errcode(Target);
    } else {
      Code = sqlite3_backup_step(Job, -1);
      sqlite3_backup_finish(Job);
      if (Code == SQLITE_DONE) Code = SQLITE_OK;
    }
  }
  sqlite3_close(Target);
  if (Code != SQLITE_OK) Fail("cannot be backed up to " + Copy + " before its upgrade", Code);
}

void TCatalogue::Upgrade(int From) {
  if (From > 0) Backup(From);
  Execute("BEGIN IMMEDIATE");
  try {
    // Another check may have upgraded it meanwhile.
    const auto Now = static_cast<int>(PragmaValue("PRAGMA user_version"));
    for (int V = Now; V < kSchemaVersion; ++V) Execute(kUpgradeSteps[V]);
    Execute(("PRAGMA application_id=" + std::to_string(kApplicationId) +
             "; PRAGMA user_version=" + std::to_string(kSchemaVersion))
                .c_str());
    Execute("COMMIT");
  } catch (...) {
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

TCatalogueEntry TCatalogue::ReadEntry(sqlite3_stmt* Row) {
  TCatalogueEntry E;
  const int64_t Id = sqlite3_column_int64(Row, 0);
  E.Path = ColumnBytes(Row, 1);
  TFileDigest& D = E.Digest;
  D.Device = static_cast<uint64_t>(sqlite3_column_int64(Row, 2));
  D.Inode = static_cast<uint64_t>(sqlite3_column_int64(Row, 3));
  D.Size = sqlite3_column_int64(Row, 4);
  D.ModifiedNs = sqlite3_column_int64(Row, 5);
  D.AudioBegin = sqlite3_column_int64(Row, 6);
  D.AudioEnd = sqlite3_column_int64(Row, 7);
  D.AudioChecksum = static_cast<uint64_t>(sqlite3_column_int64(Row, 8));
  D.TagsChecksum = static_cast<uint64_t>(sqlite3_column_int64(Row, 9));
  D.GainUndo = ColumnBytes(Row, 10);
  E.Row = StoredRow(E.Path, sqlite3_column_int(Row, 11), ColumnView(Row, 12), D.Size);
  E.FirstChecked = sqlite3_column_int64(Row, 13);
  E.LastChecked = sqlite3_column_int64(Row, 14);
  E.AudioVerified = sqlite3_column_int64(Row, 15);
  TRowValues& V = E.Row.Values;
  V.CalculatedSize = sqlite3_column_int64(Row, 17);
  V.RealSize = sqlite3_column_int64(Row, 18);
  V.SyncErrorCount = sqlite3_column_int64(Row, 19);
  V.LargestGap = sqlite3_column_int64(Row, 20);
  V.SyncErrors = SyncErrorsFrom(ColumnBytes(Row, 21));
  V.PlayingTime = sqlite3_column_int64(Row, 22);
  if (sqlite3_column_type(Row, 23) != SQLITE_NULL)
    V.Modified = static_cast<std::time_t>(sqlite3_column_int64(Row, 23));
  E.Checks = static_cast<unsigned>(sqlite3_column_int64(Row, 24));
  E.ThisVersion = ColumnView(Row, 25) == kProgramVersion;
  E.Unverified = sqlite3_column_int(Row, 26) != 0;
  // Most files have no findings, and no lookup of them.
  if (sqlite3_column_int64(Row, 16) != 0) ReadFindings(Id, E.Row.Findings);
  // A row an earlier version recorded may lack what its own fields show.
  if ((E.Checks & ccFindings) != 0) AddRowFindings(E.Row);
  return E;
}

void TCatalogue::ReadFindings(int64_t Id, std::vector<TFinding>& Findings) {
  sqlite3_reset(FFindings);
  sqlite3_bind_int64(FFindings, 1, Id);
  int Code = SQLITE_OK;
  while ((Code = sqlite3_step(FFindings)) == SQLITE_ROW) {
    TFinding F;
    F.Id = static_cast<TFindingId>(sqlite3_column_int(FFindings, 0));
    F.Severity = static_cast<TSeverity>(sqlite3_column_int(FFindings, 1));
    // A finding of a later version's kind reads as the failure it cannot tell.
    if (F.Id < TFindingId::EndTag || F.Id >= TFindingId::kCount) {
      F.Id = TFindingId::Unreadable;
      F.SystemText = "unknown finding";
    }
    F.Kind = ColumnBytes(FFindings, 2);
    F.Pos = sqlite3_column_int64(FFindings, 3);
    F.Count = sqlite3_column_int64(FFindings, 4);
    F.Part = sqlite3_column_int64(FFindings, 5);
    F.Stated = sqlite3_column_int64(FFindings, 6);
    F.StatedTime = sqlite3_column_int64(FFindings, 7);
    F.CountTime = sqlite3_column_int64(FFindings, 8);
    F.Reason = static_cast<TId3v2Reason>(sqlite3_column_int(FFindings, 9));
    if (F.SystemText.empty()) F.SystemText = ColumnBytes(FFindings, 10);
    F.Positions = Split(ColumnBytes(FFindings, 11));
    F.Times = Split(ColumnBytes(FFindings, 12));
    Findings.push_back(std::move(F));
  }
  sqlite3_reset(FFindings);
  if (Code != SQLITE_DONE) Fail("cannot be read", Code);
}

std::optional<TCatalogueEntry> TCatalogue::Find(const std::string& Path) {
  // Lookups share a transaction: one look at the log and its locks for many files.
  BeginBatch(false);
  std::optional<TCatalogueEntry> Entry;
  try {
    if (ScanTo(Path)) Entry = ReadEntry(FScan);
  } catch (...) {
    ResetScan();
    throw;
  }
  if (FBatch == TBatch::Read) EndBatchWhenFull();
  return Entry;
}

// A listing asks for the files of a directory in byte order of their names, which is the
// catalogue's order of their paths: the cursor steps on to the next one rather than seeking it.
// It seeks when the path lies behind it (another directory) or beyond a few entries.
bool TCatalogue::ScanTo(const std::string& Path) {
  if (FScanState != TScan::None && Path.compare(FScanFrom) >= 0) {
    for (int Steps = 0;; ++Steps) {
      if (FScanState == TScan::End) {
        FScanFrom = Path;
        return false;
      }
      const int Order = ColumnView(FScan, 1).compare(Path);
      if (Order >= 0) {
        FScanFrom = Path;
        return Order == 0;
      }
      if (Steps == kScanSteps) break;
      StepScan();
    }
  }
  sqlite3_reset(FScan);
  sqlite3_bind_blob(FScan, 1, Path.data(), static_cast<int>(Path.size()), SQLITE_TRANSIENT);
  FScanFrom = Path;
  StepScan();
  return FScanState == TScan::Row && ColumnView(FScan, 1) == Path;
}

void TCatalogue::StepScan() {
  const int Code = sqlite3_step(FScan);
  FScanState = Code == SQLITE_ROW ? TScan::Row : TScan::End;
  if (Code != SQLITE_ROW && Code != SQLITE_DONE) {
    ResetScan();
    Fail("cannot be read", Code);
  }
}

void TCatalogue::ResetScan() {
  sqlite3_reset(FScan);
  FScanState = TScan::None;
}

void TCatalogue::Record(const std::string& Path, TResultRow& Row, int64_t Now, const TRecordedWith& With) {
  if (!Row.Digest) return;
  TFileDigest Digest = *Row.Digest;
  const bool Unverified = Digest.ModifiedNs >= With.RacyFromNs;
  const std::optional<TCatalogueEntry> Stored = Find(Path);
  int64_t First = Now;
  int64_t Verified = Now;
  if (Stored) {
    const std::vector<TFinding> Found = CompareDigests(*Stored, Digest);
    First = Stored->FirstChecked;
    if (!Found.empty() && Found.front().Id == TFindingId::AudioChanged) {
      // The audio as it was stays the reference: the damage is not forgotten by the next check.
      Digest.AudioBegin = Stored->Digest.AudioBegin;
      Digest.AudioEnd = Stored->Digest.AudioEnd;
      Digest.AudioChecksum = Stored->Digest.AudioChecksum;
      Verified = Stored->AudioVerified;
    }
    Row.Findings.insert(Row.Findings.end(), Found.begin(), Found.end());
    SortFindings(Row.Findings);
  }
  if (FWritable) Write(Path, Row, Digest, First, Now, Verified, With.Checks, Unverified);
}

void TCatalogue::BeginBatch(bool Write) {
  if (FBatch == TBatch::Write || (FBatch == TBatch::Read && !Write)) return;
  // A read transaction cannot wait for the write lock: it ends first.
  if (FBatch == TBatch::Read) Commit();
  const int Code = sqlite3_exec(FDb, Write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
  if (Code != SQLITE_OK) Fail(Write ? "cannot be written" : "cannot be read", Code);
  FBatch = Write ? TBatch::Write : TBatch::Read;
  FBatchFiles = 0;
  FBatchStart = std::chrono::steady_clock::now();
}

void TCatalogue::EndBatchWhenFull() {
  if (++FBatchFiles >= kBatchFiles || std::chrono::steady_clock::now() - FBatchStart >= kBatchTime) Commit();
}

void TCatalogue::Write(const std::string& Path, const TResultRow& Row, const TFileDigest& Digest,
                       int64_t First, int64_t Last, int64_t Verified, unsigned Checks, bool Unverified) {
  // A cursor's steps are not defined across changes of the table it reads.
  ResetScan();
  BeginBatch(true);
  std::string Items;
  for (std::size_t I = 0; I < Row.SubItems.size(); ++I) {
    if (I > 0) Items += '\0';
    if (I != siDirectory) Items += Row.SubItems[I];
  }
  sqlite3_stmt* S = FUpsert;
  sqlite3_reset(S);
  sqlite3_bind_blob(S, 1, Path.data(), static_cast<int>(Path.size()), SQLITE_STATIC);
  sqlite3_bind_int64(S, 2, static_cast<sqlite3_int64>(Digest.Device));
  sqlite3_bind_int64(S, 3, static_cast<sqlite3_int64>(Digest.Inode));
  sqlite3_bind_int64(S, 4, Digest.Size);
  sqlite3_bind_int64(S, 5, Digest.ModifiedNs);
  sqlite3_bind_int64(S, 6, Digest.AudioBegin);
  sqlite3_bind_int64(S, 7, Digest.AudioEnd);
  sqlite3_bind_int64(S, 8, static_cast<sqlite3_int64>(Digest.AudioChecksum));
  sqlite3_bind_int64(S, 9, static_cast<sqlite3_int64>(Digest.TagsChecksum));
  sqlite3_bind_blob(S, 10, Digest.GainUndo.data(), static_cast<int>(Digest.GainUndo.size()), SQLITE_STATIC);
  sqlite3_bind_int(S, 11, Row.StateIndex);
  sqlite3_bind_blob(S, 12, Items.data(), static_cast<int>(Items.size()), SQLITE_STATIC);
  sqlite3_bind_int64(S, 13, First);
  sqlite3_bind_int64(S, 14, Last);
  sqlite3_bind_int64(S, 15, Verified);
  sqlite3_bind_int64(S, 16, static_cast<sqlite3_int64>(Row.Findings.size()));
  const TRowValues& V = Row.Values;
  const std::string SyncErrors = SyncErrorsText(V.SyncErrors);
  sqlite3_bind_int64(S, 17, V.CalculatedSize);
  sqlite3_bind_int64(S, 18, V.RealSize);
  sqlite3_bind_int64(S, 19, V.SyncErrorCount);
  sqlite3_bind_int64(S, 20, V.LargestGap);
  sqlite3_bind_text(S, 21, SyncErrors.data(), static_cast<int>(SyncErrors.size()), SQLITE_STATIC);
  sqlite3_bind_int64(S, 22, V.PlayingTime);
  if (V.Modified)
    sqlite3_bind_int64(S, 23, static_cast<sqlite3_int64>(*V.Modified));
  else
    sqlite3_bind_null(S, 23);
  sqlite3_bind_int64(S, 24, Checks);
  sqlite3_bind_text(S, 25, kProgramVersion.data(), static_cast<int>(kProgramVersion.size()), SQLITE_STATIC);
  sqlite3_bind_int(S, 26, Unverified ? 1 : 0);
  int Code = sqlite3_step(S);
  int64_t Id = 0;
  if (Code == SQLITE_ROW) {
    Id = sqlite3_column_int64(S, 0);
    Code = sqlite3_step(S);
  }
  sqlite3_reset(S);
  if (Code != SQLITE_DONE) Fail("cannot be written", Code);

  sqlite3_reset(FDropFindings);
  sqlite3_bind_int64(FDropFindings, 1, Id);
  Code = sqlite3_step(FDropFindings);
  sqlite3_reset(FDropFindings);
  if (Code != SQLITE_DONE) Fail("cannot be written", Code);
  int Seq = 0;
  for (const TFinding& F : Row.Findings) {
    S = FAddFinding;
    const std::string Positions = Joined(F.Positions);
    const std::string Times = Joined(F.Times);
    sqlite3_reset(S);
    sqlite3_bind_int64(S, 1, Id);
    sqlite3_bind_int(S, 2, Seq++);
    sqlite3_bind_int(S, 3, static_cast<int>(F.Id));
    sqlite3_bind_int(S, 4, static_cast<int>(F.Severity));
    sqlite3_bind_text(S, 5, F.Kind.data(), static_cast<int>(F.Kind.size()), SQLITE_STATIC);
    sqlite3_bind_int64(S, 6, F.Pos);
    sqlite3_bind_int64(S, 7, F.Count);
    sqlite3_bind_int64(S, 8, F.Part);
    sqlite3_bind_int64(S, 9, F.Stated);
    sqlite3_bind_int64(S, 10, F.StatedTime);
    sqlite3_bind_int64(S, 11, F.CountTime);
    sqlite3_bind_int(S, 12, static_cast<int>(F.Reason));
    sqlite3_bind_text(S, 13, F.SystemText.data(), static_cast<int>(F.SystemText.size()), SQLITE_STATIC);
    sqlite3_bind_text(S, 14, Positions.data(), static_cast<int>(Positions.size()), SQLITE_STATIC);
    sqlite3_bind_text(S, 15, Times.data(), static_cast<int>(Times.size()), SQLITE_STATIC);
    Code = sqlite3_step(S);
    sqlite3_reset(S);
    if (Code != SQLITE_DONE) Fail("cannot be written", Code);
  }
  EndBatchWhenFull();
}

std::optional<std::chrono::steady_clock::time_point> TCatalogue::CommitDue() const {
  if (FBatch != TBatch::Write) return std::nullopt;
  return FBatchStart + kBatchTime;
}

void TCatalogue::CommitWhenDue() {
  if (FBatch != TBatch::None && std::chrono::steady_clock::now() - FBatchStart >= kBatchTime) Commit();
}

void TCatalogue::Abandon() {
  ResetScan();
  if (FBatch != TBatch::None) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  FBatch = TBatch::None;
}

void TCatalogue::Commit() {
  ResetScan();
  if (FBatch == TBatch::None) return;
  const int Code = sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  if (Code != SQLITE_OK) Fail("cannot be written", Code);
  FBatch = TBatch::None;
}

void TCatalogue::ForEach(const std::function<void(TCatalogueEntry&)>& Visit) {
  sqlite3_stmt* All = nullptr;
  const std::string Sql = std::string("SELECT id, ") + kFileColumns + " FROM files ORDER BY path";
  int Code = sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &All, nullptr);
  if (Code != SQLITE_OK) Fail("cannot be read", Code);
  try {
    while ((Code = sqlite3_step(All)) == SQLITE_ROW) {
      TCatalogueEntry Entry = ReadEntry(All);
      Visit(Entry);
    }
  } catch (...) {
    sqlite3_finalize(All);
    throw;
  }
  sqlite3_finalize(All);
  if (Code != SQLITE_DONE) Fail("cannot be read", Code);
}

int64_t TCatalogue::CountBelow(const std::string& Root) {
  // The paths from Root + "/" up to Root + "0", '0' being the byte after '/'.
  const std::string From = Root + "/";
  const std::string To = Root + "0";
  sqlite3_stmt* S = nullptr;
  int Code =
      sqlite3_prepare_v2(FDb, "SELECT count(*) FROM files WHERE path > ?1 AND path < ?2", -1, &S, nullptr);
  if (Code != SQLITE_OK) Fail("cannot be read", Code);
  sqlite3_bind_blob(S, 1, From.data(), static_cast<int>(From.size()), SQLITE_STATIC);
  sqlite3_bind_blob(S, 2, To.data(), static_cast<int>(To.size()), SQLITE_STATIC);
  Code = sqlite3_step(S);
  const int64_t Count = Code == SQLITE_ROW ? sqlite3_column_int64(S, 0) : 0;
  sqlite3_finalize(S);
  if (Code != SQLITE_ROW) Fail("cannot be read", Code);
  return Count;
}

int64_t TCatalogue::Rebase(const std::string& Old, const std::string& New) {
  if (!FWritable) Fail("cannot be written", SQLITE_READONLY);
  Commit();
  // The entry Old itself and those below Old + "/", compared as bytes; the empty Old or New is the
  // root, and a file is not moved onto the root itself.
  const std::string Below = Old + "/";
  const std::string& Itself = New.empty() ? Below : Old;
  sqlite3_stmt* S = nullptr;
  int Code = sqlite3_prepare_v2(
      FDb,
      "UPDATE files SET path = CAST(?3 || substr(path, ?4) AS BLOB) WHERE path = CAST(?1 AS "
      "BLOB) OR substr(path, 1, ?2) = CAST(?5 AS BLOB)",
      -1, &S, nullptr);
  if (Code != SQLITE_OK) Fail("cannot be written", Code);
  sqlite3_bind_blob(S, 1, Itself.data(), static_cast<int>(Itself.size()), SQLITE_STATIC);
  sqlite3_bind_int64(S, 2, static_cast<sqlite3_int64>(Below.size()));
  sqlite3_bind_blob(S, 3, New.data(), static_cast<int>(New.size()), SQLITE_STATIC);
  sqlite3_bind_int64(S, 4, static_cast<sqlite3_int64>(Old.size() + 1));
  sqlite3_bind_blob(S, 5, Below.data(), static_cast<int>(Below.size()), SQLITE_STATIC);
  Code = sqlite3_step(S);
  sqlite3_finalize(S);
  if ((Code & 0xFF) == SQLITE_CONSTRAINT)
    Fail("already holds files under " + New + "; nothing was moved", SQLITE_OK);
  if (Code != SQLITE_DONE) Fail("cannot be written", Code);
  return sqlite3_changes64(FDb);
}

}  // namespace velorin

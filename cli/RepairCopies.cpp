/*
 * Turns a check's result rows into repair targets and repairs each one into the repair folder.
 * RepairTargets keeps the readable MP3 rows and pairs each file's full path with the path its copy
 * gets below the folder. CheckedTrees supplies the directory arguments that decide that relative
 * path. WriteRepairs hands every target to RepairFile, prints a line for each outcome that is not
 * clean, and gathers the failures for the caller to report.
 */
#include "RepairCopies.h"

#include <sys/stat.h>

#include <filesystem>
#include <ios>

namespace velorin {

namespace {

// Size above one keeps "/" as it is, while "music//" becomes "music".
std::string WithoutTrailingSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

std::string Joined(const std::string& Directory, const std::string& Name) {
  if (Directory.empty()) return Name;
  // Avoids a doubled slash: ("/", "x") gives "/x", ("a", "x") gives "a/x", ("", "x") gives "x".
  return Directory.back() == '/' ? Directory + Name : Directory + "/" + Name;
}

bool IsDirectory(const std::string& Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool Unreadable(const TResultRow& Row) {
  for (const TFinding& F : Row.Findings)
    if (F.Id == TFindingId::Unreadable) return true;
  return false;
}

}  // namespace

std::vector<std::string> CheckedTrees(const TCheckOptions& Options) {
  std::vector<std::string> Trees;
  for (const std::string& Path : Options.Paths)
    if (IsDirectory(Path)) Trees.push_back(Path);
  return Trees;
}

std::vector<TRepairTarget> RepairTargets(const TCheckOptions& Options, const TPathsOutcome& Outcome) {
  const std::vector<std::string> Trees = CheckedTrees(Options);
  std::vector<TRepairTarget> Targets;
  for (const TResultRow& Row : Outcome.Rows) {
    // Rows with an Unreadable finding are skipped, as are rows of other formats.
    if (Row.Format != TFormat::Mp3 || Unreadable(Row)) continue;
    const std::string& Directory = Row.SubItem(siDirectory);
    // With a common root, directory fields are relative to it: the source is
    // Root/Directory/Caption and the copy keeps Directory/Caption.
    if (!Outcome.Root.empty()) {
      Targets.push_back(
          {Joined(Joined(Outcome.Root, Directory), Row.Caption), Joined(Directory, Row.Caption)});
      continue;
    }
    // Below the tree its directory field begins with, under the tree's own name.
    std::string Relative = Row.Caption;
    for (const std::string& Tree : Trees) {
      const std::string Base = WithoutTrailingSlashes(Tree);
      // Requiring the slash stops tree "music" from matching directory "musicx"; tree "/" matches
      // every absolute directory.
      const std::string Prefix = Base == "/" ? Base : Base + "/";
      if (Directory != Base && !Directory.starts_with(Prefix)) continue;
      // Tree "music/" gives Base "music". Directory "music/a/b" then gives Below "a/b" and
      // Relative "music/a/b/x.mp3"; a tree "." drops its name, giving "a/b/x.mp3".
      const std::string Below = Directory == Base ? std::string() : Directory.substr(Prefix.size());
      const std::string Name = std::filesystem::path(Base).filename().string();
      Relative = Joined(Joined(Name == "." || Name == ".." || Name.empty() ? std::string() : Name, Below),
                        Row.Caption);
      // The first matching tree in argument order wins; without a match, Relative stays the bare
      // caption.
      break;
    }
    Targets.push_back({Joined(Directory, Row.Caption), Relative});
  }
  return Targets;
}

std::vector<std::string> WriteRepairs(std::ostream& Out, const TCheckOptions& Options,
                                      const std::vector<TRepairTarget>& Targets) {
  std::vector<std::string> Failures;
  const TRepairOptions Repair{.DryRun = Options.DryRun};
  for (const TRepairTarget& Target : Targets) {
    const TRepairOutcome O = RepairFile(Target, *Options.RepairInto, Repair);
    if (O.State == TRepairState::Clean) continue;
    // Flushing each line makes a failing stream show up at the line that failed.
    Out << (Options.Json ? RepairJsonLine(O) : RepairLine(O)) << "\n" << std::flush;
    if (!Out) throw std::ios_base::failure("the repair lines cannot be written");
    if (O.State == TRepairState::Failed) Failures.push_back(O.Source + ": no repaired copy: " + O.Reason);
  }
  return Failures;
}

}  // namespace velorin

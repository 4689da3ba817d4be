#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

class QUrl;
class QWidget;

namespace velorin {

struct TResultRow;

// What the window asks of the desktop: the player or file manager for a file, the folder and save
// dialogs, message boxes and the clipboard. The first four are seams, so that tests and
// benchmarks start no dialog, player or box; they start as the desktop's own.
class TDesktopServices {
 public:
  using TOpener = std::function<bool(const QUrl& Url)>;
  using TDirectoryDialog = std::function<std::optional<QString>(QWidget* Parent, const QString& Preset)>;
  using TMessageBox = std::function<void(QWidget* Parent, const QString& Text)>;
  // Asks where to save the report or the findings, starting in Directory with FileName suggested
  // and Types offered ("Report (*.txt)", the first chosen); a name typed without an extension
  // gets the chosen type's. Nothing when the user cancels.
  using TSaveDialog = std::function<std::optional<QString>(
      QWidget* Parent, const QString& Directory, const QString& FileName, const QStringList& Types)>;
  // Runs a menu action's handler so that nothing it throws leaves it.
  using TGuard = std::function<void(const std::function<void()>& Handler)>;
  // Shows files, given as file URLs, selected in the file manager; false when none would.
  using TFolderShower = std::function<bool(const QStringList& Urls)>;
  // A files row a menu acts on: its file's path and its result row.
  struct TMenuRow {
    std::string Path;
    const TResultRow* Row;
  };

  TDesktopServices();

  TOpener Opener;
  TDirectoryDialog DirectoryDialog;
  TMessageBox MessageBox;
  TSaveDialog SaveDialog;
  TFolderShower FolderShower;

  // Hands Path to the desktop as one file URL, never through a shell; on failure a box over
  // Parent says why.
  void Open(QWidget* Parent, const std::string& Path) const;
  // A file URL of a path's bytes as they are, percent-encoded, so a name that is not valid UTF-8
  // reaches the desktop's player unchanged; what a path may hold stays readable.
  static QUrl FileUrl(const std::string& Path);
  // Why Path could not be opened: the message msgOpenMissing, msgOpenDenied or msgOpenNoPlayer.
  static int OpenFailure(const std::string& Path);

  // Shows the files of Paths selected in their folder through the file manager; where none
  // answers, opens the first one's folder.
  void ShowInFolder(QWidget* Parent, const std::vector<std::string>& Paths) const;
  // Puts Paths on the clipboard one a line, as text and as file URLs; both keep the names'
  // bytes (text that is not UTF-8 goes as the bytes it is).
  static void CopyPaths(const std::vector<std::string>& Paths);

  // The menu of files rows, the first the one clicked: open it, show them in their folder, copy
  // their paths, copy their findings, check them again and write repaired copies (the window's
  // CheckAgain and Repair, when given).
  std::unique_ptr<QMenu> RowMenu(QWidget* Parent, const std::vector<TMenuRow>& Rows, const TGuard& Guard,
                                 const std::function<void()>& CheckAgain,
                                 const std::function<void()>& Repair) const;
};

}  // namespace velorin

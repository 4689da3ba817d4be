#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  // Asks where to save the report or the findings, starting in Directory with FileName suggested;
  // nothing when the user cancels.
  using TSaveDialog = std::function<std::optional<QString>(QWidget* Parent, const QString& Directory,
                                                           const QString& FileName)>;
  // Runs a menu action's handler so that nothing it throws leaves it.
  using TGuard = std::function<void(const std::function<void()>& Handler)>;

  TDesktopServices();

  TOpener Opener;
  TDirectoryDialog DirectoryDialog;
  TMessageBox MessageBox;
  TSaveDialog SaveDialog;

  // Hands Path to the desktop as one file URL, never through a shell; on failure a box over
  // Parent says why.
  void Open(QWidget* Parent, const std::string& Path) const;
  // A file URL of a path's bytes as they are, percent-encoded, so a name that is not valid UTF-8
  // reaches the desktop's player unchanged; what a path may hold stays readable.
  static QUrl FileUrl(const std::string& Path);
  // Why Path could not be opened: the message msgOpenMissing, msgOpenDenied or msgOpenNoPlayer.
  static int OpenFailure(const std::string& Path);

  // The menu of a files row whose file is Path: open it, open its folder, copy its path, copy its
  // findings (Row's).
  std::unique_ptr<QMenu> RowMenu(QWidget* Parent, const std::string& Path, const TResultRow& Row,
                                 const TGuard& Guard) const;
};

}  // namespace velorin

#pragma once

#include <QByteArray>
#include <QString>

namespace velorin {

// The user's settings: the last folder, the window's geometry, the unit, the sort order, the check
// boxes and the folder the last report or findings went to. Each has its key and its default here
// alone; the window copies them to its controls when it is created and back when it closes.
struct TWindowSettings {
  // The organisation and application name they are kept under (QSettings).
  static constexpr char kName[] = "velorin";

  QString Folder;
  QByteArray Geometry;
  // A choice's item; one that is not there leaves the choice as the window creates it.
  int Unit = -1;
  int Sort = -1;
  bool MusicCrc = true;
  bool Deep = false;
  bool ProblemsOnly = false;
  // The formats a run tests, as velorin-check's --formats takes them: "mp3", "mp3,flac", "all".
  QString Formats = QStringLiteral("mp3");
  bool RememberChecksums = false;
  bool ChangedOnly = false;
  QString SaveFolder;
  // The files list's columns: which are shown, their widths and order, and the sort column
  // (QHeaderView::saveState).
  QByteArray FilesColumns;

  // What the last Save left; a setting missing or of another type keeps its default.
  static TWindowSettings Load();
  void Save() const;
  // Kept at once, so that the next save opens there also after a new start.
  static void SaveSaveFolder(const QString& Folder);
};

}  // namespace velorin

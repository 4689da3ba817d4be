#pragma once

// What the window tests share: their set-up and the English texts back after each test, a main
// window whose desktop services only record what they were given, a file's bytes, a target a save cannot
// replace, and velorin-check's output to compare with where the test names the checker in VELORIN_CHECK.

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>

#include "MainForm.h"
#include "MessageTable.h"
#include "Mp3Bytes.h"
#include "Translation.h"
#include "WindowSettings.h"

namespace velorin {

// The window's settings go to a temporary folder of the test process, never into the user's
// home: set before anything reads a setting.
inline const QTemporaryDir& TestConfigHome() {
  static const QTemporaryDir Dir;
  return Dir;
}
inline const bool kTestConfigHomeSet = [] {
  return qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestConfigHome().path()));
}();

// Before the first test: the application goes on when a test closes its last window.
inline void InitWindowTests() { QApplication::setQuitOnLastWindowClosed(false); }

// After each test: the English texts back, whatever a message file made of them.
inline void RestoreEnglishTexts() {
  for (int I = 0; I < kMessageCount; ++I) MessageTable[static_cast<std::size_t>(I)] = MessageDefault(I);
}

#ifdef VELORIN_SOURCE_DIR
// The texts of the message file the program ships, in the language of Locale ("fr_FR.UTF-8").
inline void LoadShippedTexts(const QString& Locale) {
  LoadMessageTable(VELORIN_SOURCE_DIR "/packaging/velorin.msg",
                   PrimaryLanguageFromLocale(qPrintable(Locale), nullptr, nullptr));
}
#endif

// Every window starts from no settings, whatever the window before it left.
struct TNoSettings {
  TNoSettings() {
    QSettings S{QLatin1String(TWindowSettings::kName), QLatin1String(TWindowSettings::kName)};
    S.clear();
  }
};

// A shown and active main window whose message boxes, desktop opener and save dialog only record
// what they were given; the opener answers OpenSucceeds, the save dialog SaveAs.
struct TWindow {
  TNoSettings NoSettings;
  Tfrm_Main W;
  QStringList Messages;
  QList<QUrl> Opened;
  bool OpenSucceeds = true;
  std::optional<QString> SaveAs;
  // Where each save dialog opened, and the name it suggested.
  QStringList DialogDirectories;
  QStringList DialogNames;
  QStringList DialogTypes;
  // The files the file manager was asked to show selected; it answers ShowSucceeds.
  QList<QStringList> ShownInFolder;
  bool ShowSucceeds = false;
  // What the folder dialog answers.
  std::optional<QString> ChosenFolder;

  TWindow() {
    W.SetDirectoryDialog([this](QWidget*, const QString&) { return ChosenFolder; });
    W.SetFolderShower([this](const QStringList& Urls) {
      ShownInFolder << Urls;
      return ShowSucceeds;
    });
    W.SetMessageBox([this](QWidget*, const QString& Text) { Messages << Text; });
    W.SetOpener([this](const QUrl& Url) {
      Opened << Url;
      return OpenSucceeds;
    });
    W.SetSaveDialog([this](QWidget*, const QString& Dir, const QString& Name, const QStringList& Types) {
      DialogTypes << Types.join(QStringLiteral(";;"));
      DialogDirectories << Dir;
      DialogNames << Name;
      return SaveAs;
    });
    W.show();
    QApplication::setActiveWindow(&W);
    if (!QTest::qWaitForWindowActive(&W)) qWarning("window not active");
  }

  void Execute(const QString& Dir) {
    W.ed_Directory->setText(Dir);
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
  }
  void Save(const std::optional<QString>& File) {
    SaveAs = File;
    QTest::mouseClick(W.btn_Save, Qt::LeftButton);
  }
  void SaveFindings(const std::optional<QString>& File) {
    SaveAs = File;
    QTest::mouseClick(W.btn_SaveFindings, Qt::LeftButton);
  }

  QStringList Captions() const {
    QStringList C;
    for (int I = 0; I < W.lv_Files->topLevelItemCount(); ++I) C << W.lv_Files->topLevelItem(I)->text(0);
    return C;
  }
  QString Column(int Row, int SubItem) const { return W.lv_Files->topLevelItem(Row)->text(1 + SubItem); }
  QTreeWidgetItem* Item(const QString& Caption) const {
    const QList<QTreeWidgetItem*> Found = W.lv_Files->findItems(Caption, Qt::MatchExactly);
    return Found.value(0);
  }
  void Select(int Row) { W.lv_Files->setCurrentItem(W.lv_Files->topLevelItem(Row)); }
  void Select(const QString& Caption) { W.lv_Files->setCurrentItem(Item(Caption)); }
  QStringList FindingLines() const {
    QStringList Lines;
    for (int I = 0; I < W.lv_Findings->topLevelItemCount(); ++I)
      Lines << W.lv_Findings->topLevelItem(I)->text(0);
    return Lines;
  }
  QRadioButton* Radio(const char* Name) const { return W.findChild<QRadioButton*>(QLatin1String(Name)); }

  // Moves the pointer through the window system, which tells the widgets it enters and leaves; to
  // the middle of Control unless At says where.
  void Hover(QWidget* Control, QPoint At = {}) {
    if (At.isNull()) At = Control->rect().center();
    QTest::mouseMove(W.windowHandle(), Control->mapTo(&W, At));
  }
};

#ifdef VELORIN_CHECK
inline QByteArray Checker(const QStringList& Arguments) {
  QProcess P;
  P.start(QStringLiteral(VELORIN_CHECK), Arguments);
  if (!P.waitForFinished(60000)) return "velorin-check did not finish";
  return P.readAllStandardOutput();
}
#endif

inline QByteArray FileBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("(missing)");
}

// An existing file with Old in it that a save cannot replace: its directory is not writable; root
// writes anywhere, so there it has a second name in another directory, which a save refuses to
// split off.
class TUnsavableTarget {
 public:
  TUnsavableTarget(const TTempDir& Dir, const std::string& Name, const QByteArray& Old)
      : FDir(Dir.Path()), FRoot(::geteuid() == 0), FOld(Old) {
    Path = QString::fromStdString(Dir.Write(Name, TBytes(Old.begin(), Old.end())));
    if (FRoot) {
      FOtherName.emplace();
      std::filesystem::create_hard_link(Path.toStdString(), FOtherName->File(Name));
    } else {
      std::filesystem::permissions(FDir,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
  }
  ~TUnsavableTarget() { std::filesystem::permissions(FDir, std::filesystem::perms::owner_all); }
  TUnsavableTarget(const TUnsavableTarget&) = delete;
  TUnsavableTarget& operator=(const TUnsavableTarget&) = delete;

  // After the save: the old file as it was, nothing left beside it, and one box that names the
  // path and the system's reason.
  void Verify(const QStringList& Messages) const {
    std::filesystem::permissions(FDir, std::filesystem::perms::owner_all);
    QCOMPARE(FileBytes(Path), FOld);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(FDir), std::filesystem::directory_iterator()),
             1);
    QCOMPARE(Messages.size(), 1);
    QVERIFY2(Messages[0].contains(Path), qPrintable(Messages[0]));
    QVERIFY2(Messages[0].contains(QLatin1String(FRoot ? "hard links" : "Permission denied")),
             qPrintable(Messages[0]));
  }

  QString Path;

 private:
  std::filesystem::path FDir;
  bool FRoot;
  QByteArray FOld;
  std::optional<TTempDir> FOtherName;
};

}  // namespace velorin

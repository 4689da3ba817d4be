// Save from the window against the command-line checker's report, the About box against the
// version information of the built program, and the program started without a display.

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <optional>

#include "About.h"
#include "Catalogue.h"
#include "MainForm.h"
#include "Mp3Bytes.h"
#include "ProgramIcon.h"
#include "WindowTestSupport.h"

using namespace velorin;

namespace fs = std::filesystem;

class SaveAboutTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempDir> FTree;
  QString FRoot;

 private slots:
  // Files whose rows differ in every field the report holds, in three directories, so both
  // sort orders and a non-ASCII name show in the bytes.
  void initTestCase() {
    InitWindowTests();
    FTree = std::make_unique<TTempDir>();
    FRoot = QString::fromStdString(FTree->Path().string());
    const TBytes Good = Frames(kMpeg1L3, kMpeg1L3Length, 20);
    fs::create_directories(FTree->File("B side"));
    fs::create_directories(FTree->File("a/deeper"));
    WriteFileBytes(FTree->File("zeta.mp3"), Good);
    WriteFileBytes(FTree->File("B side/Ärger.mp3"), Cat({Good, ID3v1Block("title")}));
    WriteFileBytes(FTree->File("a/deeper/cut.mp3"), TBytes(Good.begin(), Good.end() - 100));
    WriteFileBytes(FTree->File("a/gap.mp3"),
                   Cat({Frames(kMpeg1L3, kMpeg1L3Length, 5), Garbage(300, 7), Good}));
  }

  // The bytes are the checker's for the same tree, in the order on screen, also after a re-sort.
  void saveWritesTheRowsInTheirOrderOnScreen() {
    TWindow T;
    T.W.ed_Directory->setText(FRoot);
    QTest::mouseClick(T.W.btn_Execute, Qt::LeftButton);
    QCOMPARE(T.W.lv_Files->topLevelItemCount(), 4);
    const QString Report = FRoot + QStringLiteral("/report.txt");
    T.Save(Report);
    QVERIFY(T.Messages.isEmpty());
    QCOMPARE(T.DialogDirectories, QStringList{FRoot});
    QCOMPARE(FileBytes(Report), Checker({FRoot}));
    T.W.findChild<QRadioButton*>(QStringLiteral("rg_Sort_1"))->click();
    T.Save(Report);
    QCOMPARE(FileBytes(Report), Checker({QStringLiteral("--sort"), QStringLiteral("dir"), FRoot}));
    QVERIFY(FileBytes(Report).contains("\tB side\t"));
  }

  void cancelTouchesNothing() {
    TWindow T;
    T.W.AddFileRow(TResultRow{"x.mp3", 0, std::vector<std::string>(kSubItemCount, "1"), 0, {}, {}, {}});
    T.W.SetControlEnabled(TRunControl::Save, true);
    TTempDir Dir;
    const std::string Old = Dir.Write("old.txt", Text("old report\r\n"));
    T.Save(std::nullopt);
    QCOMPARE(T.DialogDirectories.size(), 1);
    QCOMPARE(FileBytes(QString::fromStdString(Old)), QByteArray("old report\r\n"));
    QCOMPARE(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);
    QVERIFY(T.Messages.isEmpty());
  }

  // A save that cannot write leaves the old file byte for byte and says why, once. Without write
  // permission in its directory; root writes anywhere, so there the temporary name beside the
  // target is made too long for the file system instead.
  void failedSaveKeepsTheOldFile() {
    TWindow T;
    T.W.AddFileRow(TResultRow{"x.mp3", 0, std::vector<std::string>(kSubItemCount, "1"), 0, {}, {}, {}});
    T.W.SetControlEnabled(TRunControl::Save, true);
    TTempDir Dir;
    const TUnsavableTarget Target(Dir, "report.txt", "old report\r\n");
    T.Save(Target.Path);
    Target.Verify(T.Messages);
  }

  void aboutShowsTheProgramsVersionInformation() {
    Tfrm_About About(QStringLiteral(VELORIN_EXE));
    QCOMPARE(About.windowTitle(), QStringLiteral("About"));
    QCOMPARE(About.lbl_ProductName->text(), QStringLiteral("Velorin MP3 integrity checker"));
    QCOMPARE(About.lbl_Version->text(), QStringLiteral("0.1.0.0"));
    QCOMPARE(About.lbl_Copyright->text(), QStringLiteral("Copyright 2026 The Velorin developers"));
    QCOMPARE(About.lbl_Comments->text(),
             QStringLiteral("Checks MP3 files frame by frame and finds the damaged ones."));
    QVERIFY(About.ProgramIcon->pixmap().width() > 0);
    // The window, the box and the desktop entry share one icon, drawn for seven sizes.
    QCOMPARE(ProgramIcon().availableSizes().size(), 7);
    QVERIFY(!About.lbl_OtherComponents->text().isEmpty());
    QVERIFY(!About.Label1->text().isEmpty());
    // Where the window keeps the audio checksums it is asked to remember.
    QCOMPARE(About.lbl_Catalogue->text(), QStringLiteral("Catalogue of audio checksums: ") +
                                              QFile::decodeName(TCatalogue::DefaultPath().c_str()));
    QVERIFY(About.lbl_Catalogue->text().endsWith(QStringLiteral("/velorin/catalogue.sqlite")));
  }

  void aboutWithoutVersionInformation() {
    TTempDir Dir;
    Tfrm_About About(QString::fromStdString(Dir.Write("plain", Text("no version here"))));
    QCOMPARE(About.windowTitle(), QStringLiteral("About"));
    QCOMPARE(About.lbl_Copyright->text(), QStringLiteral("Copyright "));
    QVERIFY(About.lbl_ProductName->text().isEmpty());
    QVERIFY(About.lbl_Version->text().isEmpty());
    QVERIFY(About.lbl_Comments->text().isEmpty());
  }

  // About shows the box modally and returns once OK, Enter or Escape closes it.
  void aboutButtonShowsTheBoxModally_data() {
    QTest::addColumn<int>("Key");
    QTest::newRow("OK") << 0;
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }
  void aboutButtonShowsTheBoxModally() {
    QFETCH(int, Key);
    TWindow T;
    Tfrm_About About(QStringLiteral(VELORIN_EXE), &T.W);
    T.W.SetAboutBox(&About);
    bool ShownModal = false;
    QTimer::singleShot(0, &About, [&] {
      ShownModal = About.isVisible() && QApplication::activeModalWidget() == &About;
      if (Key == 0)
        QTest::mouseClick(About.OKButton, Qt::LeftButton);
      else
        QTest::keyClick(&About, static_cast<Qt::Key>(Key));
    });
    QTest::mouseClick(T.W.btn_About, Qt::LeftButton);
    QVERIFY(ShownModal);
    QVERIFY(!About.isVisible());
    QCOMPARE(About.lbl_Version->text(), QStringLiteral("0.1.0.0"));
  }

  // Started where no window can open, the program says so in one line instead of aborting.
  void startWithoutDisplay() {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      Env.remove(QLatin1String(Name));
    QProcess P;
    P.setProcessEnvironment(Env);
    P.start(QStringLiteral(VELORIN_EXE), {});
    QVERIFY(P.waitForFinished(30000));
    QCOMPARE(P.exitCode(), 2);
    const QByteArray Err = P.readAllStandardError();
    QCOMPARE(Err.count('\n'), 1);
    QVERIFY2(Err.contains("no display"), Err.constData());
  }
};

QTEST_MAIN(SaveAboutTest)
#include "SaveAboutTest.moc"

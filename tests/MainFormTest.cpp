// The main window on the offscreen platform: its state at start, a run over real encodes with
// Stop, Quit and the close box, the details in the three units, the synchronisation list, the
// sort orders, opening a row, hints, the message file, resizing and assistive names.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <memory>

#include "Captions.h"
#include "FilesList.h"
#include "FindingText.h"
#include "Globals.h"
#include "LameEncode.h"
#include "MainForm.h"
#include "MessageTable.h"
#include "StatusImages.h"
#include "Translation.h"
#include "WindowTestSupport.h"

using namespace velorin;

namespace {

// A result row as a run appends it, with only the fields a case needs.
TResultRow Row(const std::string& Caption, const std::vector<std::pair<int, std::string>>& Fields) {
  TResultRow R;
  R.Caption = Caption;
  R.SubItems.assign(kSubItemCount, "");
  R.SubItems[siCalculatedSize] = R.SubItems[siPhysicalSize] = R.SubItems[siPlayingTime] = "0";
  for (const auto& [Index, Text] : Fields) R.SubItems[static_cast<std::size_t>(Index)] = Text;
  return R;
}

// Drags Paths over the window and drops them there; false when the window does not take them.
bool Drop(Tfrm_Main& W, const QStringList& Paths) {
  QMimeData Data;
  QList<QUrl> Urls;
  for (const QString& Path : Paths) Urls << QUrl::fromLocalFile(Path);
  Data.setUrls(Urls);
  QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&W, &Enter);
  if (!Enter.isAccepted()) return false;
  QDropEvent Dropped(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&W, &Dropped);
  return true;
}

QString AccessibleText(QWidget* Control, QAccessible::Text Kind) {
  return QAccessible::queryAccessibleInterface(Control)->text(Kind);
}

bool ShowsPicture(const QTreeWidgetItem* Item, int State, TFindingMark Mark) {
  return Item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
         StateImage(State, 1, Mark).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempDir> FTree;

 private slots:
  // A tree of real encodes: a clean file and one with a gap in the root; one cut short and one
  // with both faults in "sub".
  void initTestCase() {
    VELORIN_QSKIP_WITHOUT(kLame);
    InitWindowTests();
    FTree = std::make_unique<TTempDir>();
    const std::string Error = EncodeClip(*FTree, 3, {{"clean.mp3", "-b 128"}});
    QVERIFY2(Error.empty(), Error.c_str());
    const TBytes Clean = ReadFileBytes(FTree->File("clean.mp3"));
    auto Part = [&](std::size_t From, std::size_t To) {
      return TBytes(Clean.begin() + From, Clean.begin() + To);
    };
    const std::size_t N = Clean.size();
    std::filesystem::create_directory(FTree->File("sub"));
    FTree->Write("gap.mp3", Cat({Part(0, 20000), Part(20500, N)}));
    FTree->Write("sub/cut.mp3", Part(0, N - 300));
    FTree->Write("sub/both.mp3", Cat({Part(0, 20000), Part(20500, N - 300)}));
  }
  void cleanup() {
    RestoreEnglishTexts();
    QuitRequested = false;
  }

  void stateAfterStart() {
    TWindow T;
    Tfrm_Main& W = T.W;
    QCOMPARE(W.windowTitle(), QStringLiteral("Velorin"));
    QCOMPARE(QApplication::focusWidget(), W.ed_Directory);
    QVERIFY(W.ed_Directory->text().isEmpty());
    for (QWidget* Off : {static_cast<QWidget*>(W.btn_Execute), static_cast<QWidget*>(W.btn_Save),
                         static_cast<QWidget*>(W.rg_Sort), static_cast<QWidget*>(W.rg_Unit)})
      QVERIFY2(!Off->isEnabled(), qPrintable(Off->objectName()));
    for (QWidget* On : {static_cast<QWidget*>(W.btn_Browse), static_cast<QWidget*>(W.btn_About),
                        static_cast<QWidget*>(W.btn_Quit), static_cast<QWidget*>(W.lv_Files),
                        static_cast<QWidget*>(W.lv_SynchroErrors)})
      QVERIFY2(On->isEnabled(), qPrintable(On->objectName()));
    QVERIFY(T.Radio("rg_Sort_0")->isChecked());
    QVERIFY(T.Radio("rg_Unit_2")->isChecked());
    QCOMPARE(W.btn_Execute->text(), QStringLiteral("&Execute"));
    QCOMPARE(W.btn_Save->text(), QStringLiteral("&Save"));
    QCOMPARE(W.btn_Quit->text(), QStringLiteral("Close"));
    QCOMPARE(W.btn_Quit->statusTip(), QStringLiteral("Quit Velorin"));
    QCOMPARE(W.lbl_DateTime->text(), QStringLiteral("File date"));
    QCOMPARE(W.lbl_SynchroDifference->text(), QStringLiteral("Difference"));
    QVERIFY(W.lbl_Status->text().isEmpty());
    QVERIFY(W.lbl_FileFullName->text().isEmpty());
    QCOMPARE(W.lv_Files->topLevelItemCount(), 0);
    // Every sub-item is a hidden column; the name, folder, size, time, format and first problem
    // show under a header.
    QCOMPARE(W.lv_Files->columnCount(), int{kFilesColumnCount});
    QCOMPARE(W.lv_SynchroErrors->columnCount(), 4);
    for (int C = 0; C < W.lv_Files->columnCount(); ++C)
      QCOMPARE(W.lv_Files->isColumnHidden(C), C >= 1 && C <= kSubItemCount);
    QVERIFY(!W.lv_Files->isHeaderHidden());
    QCOMPARE(W.lv_Files->headerItem()->text(fcProblem), QStringLiteral("Problem"));
  }

  void executeFollowsTheDirectoryText_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("Enabled");
    QTest::newRow("one character") << "x" << true;
    QTest::newRow("blanks") << "   " << true;
    QTest::newRow("cleared") << "" << false;
  }
  void executeFollowsTheDirectoryText() {
    QFETCH(QString, Text);
    QFETCH(bool, Enabled);
    TWindow T;
    QTest::keyClicks(T.W.ed_Directory, "abc");
    QVERIFY(T.W.btn_Execute->isEnabled());
    T.W.ed_Directory->setText(Text);
    QCOMPARE(T.W.btn_Execute->isEnabled(), Enabled);
  }

  // While a run appends, its rows wait and go into the list together at the status line's ticks
  // and at its end, hidden as the check box says; they count as rows all the while, and a new run
  // drops those still waiting.
  void rowsOfARunGoInTogether() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.cb_ProblemsOnly->setChecked(true);
    auto Shown = [&] {
      QStringList Names;
      for (int I = 0; I < W.lv_Files->topLevelItemCount(); ++I)
        if (!W.lv_Files->topLevelItem(I)->isHidden()) Names << W.lv_Files->topLevelItem(I)->text(0);
      return Names;
    };
    TResultRow Cut = Row("b-cut.mp3", {});
    Cut.StateIndex = 1;
    W.ClearFiles();
    W.SetFilesSorted(false);
    W.AddFileRow(Row("c-intact.mp3", {}));
    W.AddFileRow(Cut);
    QCOMPARE(W.FileRowCount(), 2);
    W.Repaint();
    QCOMPARE(T.Captions(), (QStringList{"c-intact.mp3", "b-cut.mp3"}));
    QCOMPARE(Shown(), QStringList{"b-cut.mp3"});
    W.AddFileRow(Row("a-intact.mp3", {}));
    QCOMPARE(W.FileRowCount(), 3);
    W.SetFilesSorted(true);
    QCOMPARE(T.Captions(), (QStringList{"a-intact.mp3", "b-cut.mp3", "c-intact.mp3"}));
    QCOMPARE(Shown(), QStringList{"b-cut.mp3"});

    W.ClearFiles();
    W.SetFilesSorted(false);
    W.AddFileRow(Row("d-intact.mp3", {}));
    W.ClearFiles();
    QCOMPARE(W.FileRowCount(), 0);
    W.SetFilesSorted(true);
    QCOMPARE(W.lv_Files->topLevelItemCount(), 0);
  }

  void runFillsTheListSortedAndShowsTheFirstRow() {
    TWindow T;
    Tfrm_Main& W = T.W;
    // During the run the status line counts the files done beside the file under test, and once
    // the files are counted, against their number with the time left.
    QString StatusDuringRun;
    QTimer::singleShot(0, &W, [&] { StatusDuringRun = W.lbl_Status->text(); });
    T.Execute(QString::fromStdString(FTree->Path().string()));
    QVERIFY(T.Messages.isEmpty());
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^([0-3] files? done: |[0-3] of 4 files, (--:--|[0-9]+:[0-9][0-9]) left \u2014 )"
                           "(sub/)?[a-z]+\\.mp3$"))
            .match(StatusDuringRun)
            .hasMatch(),
        qPrintable(StatusDuringRun));
    // A file counts once, by its worst: the cut end, the gap and both faults are errors.
    QCOMPARE(W.lbl_Status->text(), QStringLiteral("Finished: 4 files, 3 with problems (3 errors)"));
    QCOMPARE(T.Captions(), (QStringList{"both.mp3", "clean.mp3", "cut.mp3", "gap.mp3"}));
    // Pictures and findings: both faults, none, a cut end, a gap. The cut ends are errors among
    // the findings too; the gap makes the Info header's counts disagree with the stream, and the
    // music CRC, on at start, finds the audio changed.
    const int States[] = {3, 0, 1, 2};
    const TFindingMark Marks[] = {TFindingMark::Error, TFindingMark::None, TFindingMark::Error,
                                  TFindingMark::Error};
    for (int I = 0; I < 4; ++I)
      QVERIFY2(ShowsPicture(W.lv_Files->topLevelItem(I), States[I], Marks[I]), qPrintable(T.Captions()[I]));
    QCOMPARE(T.Column(2, siLastFrame), QStringLiteral("Last frame invalid"));
    QCOMPARE(T.Column(2, siDirectory), QStringLiteral("sub"));
    QVERIFY(T.Column(1, siLastFrame).isEmpty());
    QCOMPARE(T.Column(1, siCalculatedSize), T.Column(1, siPhysicalSize));
    QVERIFY(T.Column(3, siSynchroErrors).startsWith(QStringLiteral("1 / ")));
    QVERIFY(T.Column(3, siDirectory).isEmpty());
    // The run's end: controls back, focus in the list, its first row selected and shown.
    QCOMPARE(W.btn_Execute->text(), QStringLiteral("&Execute"));
    for (QWidget* On : {static_cast<QWidget*>(W.btn_Save), static_cast<QWidget*>(W.rg_Sort),
                        static_cast<QWidget*>(W.rg_Unit), static_cast<QWidget*>(W.btn_Browse),
                        static_cast<QWidget*>(W.ed_Directory), static_cast<QWidget*>(W.lbl_Directory)})
      QVERIFY2(On->isEnabled(), qPrintable(On->objectName()));
    QCOMPARE(QApplication::focusWidget(), W.lv_Files);
    QCOMPARE(W.lv_Files->selectedItems().value(0), W.lv_Files->topLevelItem(0));
    QCOMPARE(W.lbl_FileFullName->text(), QStringLiteral("sub/both.mp3"));
    QCOMPARE(W.lbl_LastFrame->text(), QStringLiteral("Last frame invalid"));
    QVERIFY(W.lbl_SynchroErrors->text().startsWith(QStringLiteral("Synchronization errors 1\u00A0/\u00A0")));
    QCOMPARE(W.lv_SynchroErrors->topLevelItemCount(), 1);
    QVERIFY(W.gb_SynchroErrors->isEnabled());

    // Sort by directory, then by name again.
    T.Radio("rg_Sort_1")->click();
    QCOMPARE(T.Captions(), (QStringList{"clean.mp3", "gap.mp3", "both.mp3", "cut.mp3"}));
    T.Radio("rg_Sort_0")->click();
    QCOMPARE(T.Captions(), (QStringList{"both.mp3", "clean.mp3", "cut.mp3", "gap.mp3"}));

    // A file directly in the root shows its bare name; one without errors empties the list.
    T.Select(1);
    QCOMPARE(W.lbl_FileFullName->text(), QStringLiteral("clean.mp3"));
    QVERIFY(W.lbl_SynchroErrors->text().isEmpty());
    QVERIFY(!W.gb_SynchroErrors->isEnabled());
    QCOMPARE(W.lv_SynchroErrors->topLevelItemCount(), 0);
  }

  // A folder named on the command line or dropped on the window is filled in and checked at once;
  // a dropped file is refused.
  void folderHandedOverIsChecked_data() {
    QTest::addColumn<QString>("How");
    QTest::newRow("command line") << "start";
    QTest::newRow("dropped") << "drop";
  }
  void folderHandedOverIsChecked() {
    QFETCH(QString, How);
    TWindow T;
    Tfrm_Main& W = T.W;
    const QString Root = QString::fromStdString(FTree->Path().string());
    if (How == "start")
      W.StartCheck(Root);
    else
      QVERIFY(Drop(W, {Root}));
    QCOMPARE(W.ed_Directory->text(), Root);
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Finished: 4 files")));
    QCOMPARE(W.lv_Files->topLevelItemCount(), 4);
  }

  // A file typed or dropped is checked alone, whatever its name; several files and folders of one
  // folder dropped together are checked together, and their rows open the right files.
  void filesHandedOverAreCheckedAlone() {
    TWindow T;
    Tfrm_Main& W = T.W;
    const QString Gap = QString::fromStdString(FTree->File("gap.mp3"));
    W.ed_Directory->setText(Gap);
    QTest::keyClick(W.ed_Directory, Qt::Key_Return);
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Finished: 1 file,")));
    QCOMPARE(W.lv_Files->topLevelItem(0)->text(fcName), QStringLiteral("gap.mp3"));
    QCOMPARE(W.RowPath(W.lv_Files->topLevelItem(0)), FTree->File("gap.mp3"));
    QVERIFY(Drop(W, {Gap}));
    QTRY_COMPARE(W.ed_Directory->text(), Gap);
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Finished: 1 file,")));
    QVERIFY(Drop(W, {Gap, QString::fromStdString(FTree->File("sub"))}));
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Finished: 3 files,")));
    QCOMPARE(W.RowPath(W.lv_Files->topLevelItem(0)), FTree->File("sub/both.mp3"));
    // Nothing to check: the outcome says what was looked for where.
    TTempDir Empty;
    W.ed_Directory->setText(QString::fromStdString(Empty.Path().string()));
    QTest::keyClick(W.ed_Directory, Qt::Key_Return);
    QTRY_COMPARE(W.lbl_Status->text(), QStringLiteral("Finished: no MP3 files in ") +
                                           QString::fromStdString(Empty.Path().string()));
  }

  // What the user chose comes back at the next start: the folder, the window's size, the unit, the
  // sort order, the check boxes, the formats and where the last save went; the dialogs suggest a
  // file name.
  void settingsAreRemembered() {
    TTempDir Out;
    const QString OutDir = QString::fromStdString(Out.Path().string());
    QSize Size;
    {
      TWindow T;
      Tfrm_Main& W = T.W;
      QVERIFY(QSettings(QLatin1String(TWindowSettings::kName), QLatin1String(TWindowSettings::kName))
                  .fileName()
                  .startsWith(TestConfigHome().path()));
      W.AddFileRow(Row("x.mp3", {}));
      for (TRunControl C : {TRunControl::Save, TRunControl::Sort, TRunControl::Unit})
        W.SetControlEnabled(C, true);
      W.ed_Directory->setText(QStringLiteral("/music"));
      T.Radio("rg_Unit_1")->click();
      T.Radio("rg_Sort_1")->click();
      W.cb_MusicCrc->setChecked(false);
      W.cb_Deep->setChecked(true);
      W.cb_ProblemsOnly->setChecked(true);
      // FLAC instead of MP3; the last format left cannot be unchecked.
      const QList<QAction*> Formats = W.btn_Formats->menu()->actions();
      QCOMPARE(Formats.size(), 3);
      QCOMPARE(W.btn_Formats->text(), QStringLiteral("Fo&rmats: MP3"));
      Formats[1]->trigger();
      Formats[0]->trigger();
      Formats[1]->trigger();
      QVERIFY(Formats[1]->isChecked());
      QCOMPARE(W.btn_Formats->text(), QStringLiteral("Fo&rmats: FLAC"));
      W.resize(W.minimumWidth() + 50, W.minimumHeight() + 40);
      Size = W.size();
      T.Save(OutDir + QStringLiteral("/mine.txt"));
      T.SaveFindings(std::nullopt);
      QCOMPARE(T.DialogNames, (QStringList{"velorin-report.txt", "velorin-findings.txt"}));
      QCOMPARE(T.DialogDirectories, (QStringList{"/music", OutDir}));
      W.close();
    }
    Tfrm_Main Again;
    QCOMPARE(Again.ed_Directory->text(), QStringLiteral("/music"));
    QVERIFY(Again.btn_Execute->isEnabled());
    QVERIFY(Again.findChild<QRadioButton*>(QStringLiteral("rg_Unit_1"))->isChecked());
    QVERIFY(Again.findChild<QRadioButton*>(QStringLiteral("rg_Sort_1"))->isChecked());
    QVERIFY(!Again.cb_MusicCrc->isChecked());
    QVERIFY(Again.cb_Deep->isChecked());
    QVERIFY(Again.cb_ProblemsOnly->isChecked());
    QCOMPARE(Again.btn_Formats->text(), QStringLiteral("Fo&rmats: FLAC"));
    QCOMPARE(Again.size(), Size);
    QString Opened;
    Again.SetSaveDialog([&](QWidget*, const QString& Dir, const QString&, const QStringList&) {
      Opened = Dir;
      return std::nullopt;
    });
    Again.AddFileRow(Row("x.mp3", {}));
    Again.SetControlEnabled(TRunControl::Save, true);
    Again.btn_Save->click();
    QCOMPARE(Opened, OutDir);
  }

  // Remember checksums: off at start, and Changed files only with it; on, each run compares the
  // files with the catalogue in the data folder and records them, the verdicts among the
  // findings; both choices are remembered. A catalogue that cannot be used is a message, and no
  // run begins.
  void rememberingChecksums() {
    const QTemporaryDir Data;
    const QByteArray OldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Data.path()));
    const std::string Catalogue = Data.path().toStdString() + "/velorin/catalogue.sqlite";
    TTempDir Tree;
    const std::string Clean = Tree.Write("clean.mp3", ReadFileBytes(FTree->File("clean.mp3")));
    // Modified long before the checks, as a collection's files are: one modified at its check is
    // read again and a change then is a rewrite.
    const timespec Before[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, Clean.c_str(), Before, 0), 0);
    const QString Root = QString::fromStdString(Tree.Path().string());
    {
      TWindow T;
      Tfrm_Main& W = T.W;
      QVERIFY(!W.cb_RememberChecksums->isChecked());
      QVERIFY(!W.cb_ChangedOnly->isEnabled());
      T.Execute(Root);
      QVERIFY(!std::filesystem::exists(Catalogue));

      W.cb_RememberChecksums->setChecked(true);
      QVERIFY(W.cb_ChangedOnly->isEnabled());
      T.Execute(Root);
      QVERIFY(std::filesystem::exists(Catalogue));
      // One bit of the audio, the file's time put back.
      struct stat St {};
      QCOMPARE(::stat(Clean.c_str(), &St), 0);
      TBytes Bytes = ReadFileBytes(Clean);
      Bytes[20000] ^= 0x08;
      WriteFileBytes(Clean, Bytes);
      const timespec Times[2] = {St.st_atim, St.st_mtim};
      QCOMPARE(::utimensat(AT_FDCWD, Clean.c_str(), Times, 0), 0);
      T.Execute(Root);
      T.Select(QStringLiteral("clean.mp3"));
      const QStringList Lines = T.FindingLines();
      QVERIFY2(Lines.filter(QStringLiteral("without the file being modified")).size() == 1,
               qPrintable(Lines.join(QLatin1Char('\n'))));
      QVERIFY(T.Messages.isEmpty());
      W.cb_ChangedOnly->setChecked(true);
      W.close();
    }
    {
      Tfrm_Main Again;
      QVERIFY(Again.cb_RememberChecksums->isChecked());
      QVERIFY(Again.cb_ChangedOnly->isChecked());
      QVERIFY(Again.cb_ChangedOnly->isEnabled());
    }

    // Damaged: the run does not begin and the catalogue stays as it is.
    {
      TWindow T;
      T.W.cb_RememberChecksums->setChecked(true);
      WriteFileBytes(Catalogue, Text("no database at all, just text\n"));
      T.Execute(Root);
      QCOMPARE(T.Messages.size(), 1);
      QVERIFY2(T.Messages[0].contains(QString::fromStdString(Catalogue)), qPrintable(T.Messages[0]));
      QCOMPARE(T.W.lv_Files->topLevelItemCount(), 0);
      QCOMPARE(ReadFileText(Catalogue), std::string("no database at all, just text\n"));
    }
    qputenv("XDG_DATA_HOME", OldData);
  }

  void missingDirectoryChangesNothing() {
    TWindow T;
    T.W.AddFileRow(Row("kept.mp3", {}));
    T.W.SetStatusText("before");
    T.Execute(QStringLiteral("/no/such/directory"));
    QCOMPARE(T.Messages, QStringList{"Directory not found"});
    QCOMPARE(T.Captions(), QStringList{"kept.mp3"});
    QCOMPARE(T.W.lbl_Status->text(), QStringLiteral("before"));
    QVERIFY(T.W.btn_Browse->isEnabled());
  }

  // What ends a run from inside its own event pumping: the file in hand keeps its row except
  // after Quit, and the status says so.
  void endingARun_data() {
    QTest::addColumn<QString>("How");
    QTest::addColumn<int>("Rows");
    QTest::addColumn<bool>("Visible");
    QTest::newRow("Stop") << "stop" << 1 << true;
    QTest::newRow("Escape") << "escape" << 1 << true;
    QTest::newRow("Quit") << "quit" << 0 << false;
    QTest::newRow("close box") << "close" << 1 << false;
  }
  void endingARun() {
    QFETCH(QString, How);
    QFETCH(int, Rows);
    QFETCH(bool, Visible);
    TWindow T;
    Tfrm_Main& W = T.W;
    QString CaptionDuringRun;
    QTimer::singleShot(0, &W, [&] {
      CaptionDuringRun = W.btn_Execute->text();
      if (How == "stop") W.btn_Execute->click();
      if (How == "escape") QTest::keyClick(&W, Qt::Key_Escape);
      if (How == "quit") W.btn_Quit->click();
      if (How == "close") W.close();
    });
    T.Execute(QString::fromStdString(FTree->Path().string()));
    QCOMPARE(CaptionDuringRun, QStringLiteral("Stop"));
    QVERIFY(!W.Running());
    QCOMPARE(W.lv_Files->topLevelItemCount(), Rows);
    QCOMPARE(W.lbl_Status->text(),
             QStringLiteral("Aborted: %1 %2, no problems").arg(Rows).arg(Rows == 1 ? "file" : "files"));
    QCOMPARE(AccessibleText(W.lbl_Status, QAccessible::Name), W.lbl_Status->text());
    QCOMPARE(W.isVisible(), Visible);
    QCOMPARE(QuitRequested.load(), How == "quit");
    QCOMPARE(W.btn_Execute->text(), QStringLiteral("&Execute"));
    QVERIFY(T.Messages.isEmpty());
    if (How != "stop") return;
    // The next run starts afresh, without the file name of the last one, and runs to its end.
    W.lv_Files->setFocus(Qt::TabFocusReason);
    QVERIFY(!W.lbl_FileFullName->text().isEmpty());
    QString NameDuringRun = QStringLiteral("(not run)");
    QTimer::singleShot(0, &W, [&] { NameDuringRun = W.lbl_FileFullName->text(); });
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
    QVERIFY2(NameDuringRun.isEmpty(), qPrintable(NameDuringRun));
    QCOMPARE(W.lbl_Status->text(), QStringLiteral("Finished: 4 files, 3 with problems (3 errors)"));
    QCOMPARE(W.lv_Files->topLevelItemCount(), 4);
  }

  // The worked examples: one row in the three units.
  void sizesInTheThreeUnits_data() {
    QTest::addColumn<QString>("Calc");
    QTest::addColumn<QString>("Real");
    QTest::addColumn<QString>("Ms");
    QTest::addColumn<int>("Unit");
    QTest::addColumn<QStringList>("Labels");
    QTest::newRow("decimal") << "1234567"
                             << "1234500"
                             << "0" << 0
                             << QStringList{"Calculated size 1234567", "Real size 1234500", "Difference -67"};
    QTest::newRow("hexadecimal") << "1234567"
                                 << "1234500"
                                 << "0" << 1
                                 << QStringList{"Calculated size 12D687", "Real size 12D644",
                                                "Difference FFFFFFBD"};
    QTest::newRow("time") << "3200000"
                          << "3240000"
                          << "200000" << 2
                          << QStringList{"Calculated size 00:03:20", "Real size 00:03:22",
                                         "Difference 00:00:02"};
    QTest::newRow("time, real smaller")
        << "3240000"
        << "3200000"
        << "200000" << 2
        << QStringList{"Calculated size 00:03:20", "Real size 00:03:17", "Difference 00:00:02"};
    QTest::newRow("time, nothing walked") << "0"
                                          << "5000"
                                          << "1000" << 2 << QStringList{"Calculated size 00:00:01", "", ""};
  }
  void sizesInTheThreeUnits() {
    QFETCH(QString, Calc);
    QFETCH(QString, Real);
    QFETCH(QString, Ms);
    QFETCH(int, Unit);
    QFETCH(QStringList, Labels);
    TWindow T;
    Tfrm_Main& W = T.W;
    W.SetControlEnabled(TRunControl::Unit, true);
    W.AddFileRow(Row("x.mp3", {{siCalculatedSize, Calc.toStdString()},
                               {siPhysicalSize, Real.toStdString()},
                               {siPlayingTime, Ms.toStdString()}}));
    // Switching with no row selected changes nothing; with one selected it shows it again.
    T.Radio(QStringLiteral("rg_Unit_%1").arg(Unit == 0 ? 1 : 0).toLatin1())->click();
    QCOMPARE(W.lbl_CalculatedSize->text(), QStringLiteral("Calculated size"));
    T.Select(0);
    T.Radio(QStringLiteral("rg_Unit_%1").arg(Unit).toLatin1())->click();
    QCOMPARE(
        (QStringList{W.lbl_CalculatedSize->text(), W.lbl_RealSize->text(), W.lbl_SizeDifference->text()}),
        Labels);
  }

  void synchronisationErrors() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.AddFileRow(
        Row("x.mp3", {{siSynchroErrors, "2 / 20"},
                      {siSynchroList, "00:01:23/0001A0/0001B4/0001C8#00:02:00/0002F0/000300/0002F8"}}));
    T.Select(0);
    QCOMPARE(W.lbl_SynchroErrors->text(), QStringLiteral("Synchronization errors 2\u00A0/\u00A020"));
    QCOMPARE(W.lv_SynchroErrors->topLevelItemCount(), 2);
    QCOMPARE(W.lv_SynchroErrors->topLevelItem(0)->text(0), QStringLiteral("0:01:23"));
    QCOMPARE(W.lv_SynchroErrors->topLevelItem(1)->text(3), QStringLiteral("0002F8"));
    // Tabbing in selects the first error, whose found position lies after the expected one.
    W.lv_SynchroErrors->setFocus(Qt::TabFocusReason);
    QCOMPARE(W.lbl_SynchroLast->text(), QStringLiteral("Last ok frame found 0001A0"));
    QCOMPARE(W.lbl_SynchroExpected->text(), QStringLiteral("Next expected frame 0001B4"));
    QCOMPARE(W.lbl_SynchroFound->text(), QStringLiteral("Next frame found 0001C8"));
    QCOMPARE(W.lbl_SynchroDifference->text(), QStringLiteral("Difference 000014"));
    W.lv_SynchroErrors->setCurrentItem(W.lv_SynchroErrors->topLevelItem(1));
    QCOMPARE(W.lbl_SynchroDifference->text(), QStringLiteral("Difference 000008"));
    // Leaving the list blanks the four labels; coming back to a current row leaves them blank.
    W.ed_Directory->setFocus(Qt::TabFocusReason);
    for (QLabel* L : {W.lbl_SynchroLast, W.lbl_SynchroExpected, W.lbl_SynchroFound, W.lbl_SynchroDifference})
      QVERIFY2(L->text().isEmpty(), qPrintable(L->objectName()));
    W.lv_SynchroErrors->setFocus(Qt::TabFocusReason);
    QVERIFY(W.lbl_SynchroLast->text().isEmpty());
  }

  // More errors than the list has lines: beside the scroll bar every time is still whole.
  void longSynchronisationListStaysReadable() {
    TWindow T;
    Tfrm_Main& W = T.W;
    QStringList Entries;
    for (int Hour = 0; Hour < 24; ++Hour)
      Entries << QStringLiteral("%1:58:58/000010/000020/000030").arg(Hour, 2, 10, QLatin1Char('0'));
    W.AddFileRow(
        Row("x.mp3", {{siSynchroErrors, "24 / 16"}, {siSynchroList, Entries.join(u'#').toStdString()}}));
    T.Select(0);
    QApplication::processEvents();
    QTreeWidget* List = W.lv_SynchroErrors;
    QCOMPARE(List->topLevelItemCount(), 24);
    QTRY_VERIFY(List->verticalScrollBar()->isVisible());
    QStyleOptionViewItem Option;
    Option.initFrom(List);
    Option.font = List->font();
    Option.features = QStyleOptionViewItem::HasDisplay;
    for (int I = 0; I < List->topLevelItemCount(); ++I) {
      const QModelIndex Index = List->model()->index(I, 0);
      const int Needed = List->itemDelegate()->sizeHint(Option, Index).width();
      QVERIFY2(Needed <= List->columnWidth(0), qPrintable(List->topLevelItem(I)->text(0)));
      QVERIFY(List->columnWidth(0) <= List->viewport()->width());
    }
  }

  // A detail line too long for its label wraps between caption and value, never inside the value.
  void valuesStayWithTheirCaptions() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.SetControlEnabled(TRunControl::Unit, true);
    T.Radio("rg_Unit_0")->click();
    W.AddFileRow(Row("x.mp3", {{siSynchroErrors, "1000 / 1017300"},
                               {siSynchroList, "00:00:01/000010/000020/000030"},
                               {siCalculatedSize, "1234567890"},
                               {siPhysicalSize, "1234567"}}));
    T.Select(0);
    const QList<QPair<QLabel*, int>> Lines = {{W.lbl_SynchroErrors, msgSynchroErrors},
                                              {W.lbl_CalculatedSize, msgCalculatedSize},
                                              {W.lbl_SizeDifference, msgDifference}};
    for (const auto& [Label, Caption] : Lines) {
      QTextLayout Layout(Label->text(), Label->font());
      QTextOption Wrap;
      Wrap.setWrapMode(QTextOption::WordWrap);
      Layout.setTextOption(Wrap);
      Layout.beginLayout();
      QList<int> Starts;
      for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(Label->contentsRect().width());
        Starts << Line.textStart();
      }
      Layout.endLayout();
      const int ValueStart = static_cast<int>(Message(Caption).size()) + 1;
      for (const int Start : Starts) QVERIFY2(Start <= ValueStart, qPrintable(Label->text()));
      if (Label == W.lbl_SynchroErrors) QVERIFY2(Starts.size() > 1, "the line is meant to wrap");
    }
  }

  // Tab enters the Sort and Unit choices at their checked item, whatever their order, and the
  // arrow keys still move between the items.
  void tabEntersAChoiceAtItsCheckedItem() {
    TWindow T;
    Tfrm_Main& W = T.W;
    for (TRunControl C : {TRunControl::Sort, TRunControl::Unit, TRunControl::Save})
      W.SetControlEnabled(C, true);
    QAbstractButton* Time = T.Radio("rg_Unit_2");
    QVERIFY(Time->isChecked());
    T.Radio("rg_Sort_0")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Time);
    QTest::keyClick(Time, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), T.Radio("rg_Unit_1"));
    QVERIFY(T.Radio("rg_Unit_1")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), W.btn_Save);
    QTest::keyClick(W.btn_Save, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), T.Radio("rg_Unit_1"));
  }

  // The Files box's accelerator always reaches the files list, also from the lists beside it.
  void altFReachesTheFilesList() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.AddFileRow(
        Row("a.mp3", {{siSynchroErrors, "1 / 16"}, {siSynchroList, "00:00:01/000010/000020/000030"}}));
    for (QWidget* From : {static_cast<QWidget*>(W.ed_Directory), static_cast<QWidget*>(W.lv_Findings),
                          static_cast<QWidget*>(W.lv_SynchroErrors), static_cast<QWidget*>(W.lv_Files)}) {
      From->setFocus(Qt::TabFocusReason);
      QCOMPARE(QApplication::focusWidget(), From);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
      QVERIFY2(QApplication::focusWidget() == W.lv_Files, qPrintable(From->objectName()));
    }
  }

  // "Only files with problems" hides the intact rows, also those added or sorted later, and
  // passes over them when the list is entered; Save still writes every row.
  void onlyFilesWithProblems() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.SetControlEnabled(TRunControl::Sort, true);
    W.SetControlEnabled(TRunControl::Save, true);
    TResultRow Warned = Row("b-warned.mp3", {{siDirectory, "z"}});
    Warned.Findings.push_back(TFinding{});
    Warned.Findings.back().Severity = TSeverity::Warning;
    TResultRow Cut = Row("c-cut.mp3", {{siDirectory, "a"}});
    Cut.StateIndex = 1;
    W.AddFileRow(Row("a-intact.mp3", {}));
    W.AddFileRow(Warned);
    W.AddFileRow(Cut);
    auto Shown = [&] {
      QStringList Names;
      for (int I = 0; I < W.lv_Files->topLevelItemCount(); ++I)
        if (!W.lv_Files->topLevelItem(I)->isHidden()) Names << W.lv_Files->topLevelItem(I)->text(0);
      return Names;
    };
    QTest::mouseClick(W.cb_ProblemsOnly, Qt::LeftButton);
    QVERIFY(W.cb_ProblemsOnly->isChecked());
    QCOMPARE(Shown(), (QStringList{"b-warned.mp3", "c-cut.mp3"}));
    W.AddFileRow(Row("d-intact.mp3", {}));
    T.Radio("rg_Sort_1")->click();
    QCOMPARE(Shown(), (QStringList{"c-cut.mp3", "b-warned.mp3"}));
    W.lv_Files->setFocus(Qt::TabFocusReason);
    QCOMPARE(W.lbl_FileFullName->text(), QStringLiteral("a/c-cut.mp3"));
    TTempDir Dir;
    T.Save(QString::fromStdString(Dir.File("report.txt")));
    const QByteArray Report = FileBytes(QString::fromStdString(Dir.File("report.txt")));
    for (const char* Name : {"a-intact.mp3", "b-warned.mp3", "c-cut.mp3", "d-intact.mp3"})
      QVERIFY2(Report.contains(Name), Name);
    QTest::mouseClick(W.cb_ProblemsOnly, Qt::LeftButton);
    QCOMPARE(Shown().size(), 4);
  }

  void tabbingIntoTheFilesList() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.lv_Files->setFocus(Qt::TabFocusReason);
    QVERIFY(W.lv_Files->selectedItems().isEmpty());
    W.ed_Directory->setFocus(Qt::TabFocusReason);
    W.AddFileRow(Row("a.mp3", {{siFileDate, "01/02/03"}}));
    W.AddFileRow(Row("b.mp3", {}));
    W.lv_Files->setFocus(Qt::TabFocusReason);
    QCOMPARE(W.lv_Files->selectedItems().value(0), W.lv_Files->topLevelItem(0));
    QCOMPARE(W.lbl_DateTime->text(), QStringLiteral("01/02/03"));
    T.Select(1);
    W.ed_Directory->setFocus(Qt::TabFocusReason);
    W.lv_Files->setFocus(Qt::TabFocusReason);
    QCOMPARE(W.lv_Files->selectedItems().value(0), W.lv_Files->topLevelItem(1));
  }

  // Enter, Shift+Enter and a double-click hand the selected row's path to the opener as it is.
  void openingARow() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.ed_Directory->setText(QStringLiteral("/music/my albums"));
    W.AddFileRow(Row("it's $(x).mp3", {{siDirectory, "sub/dir"}}));
    W.AddFileRow(Row("top.mp3", {}));
    QTest::keyClick(W.lv_Files, Qt::Key_Return);
    QVERIFY(T.Opened.isEmpty());
    T.Select(0);
    QTest::keyClick(W.lv_Files, Qt::Key_Return);
    QTest::keyClick(W.lv_Files, Qt::Key_Enter, Qt::ShiftModifier);
    const QRect Cell = W.lv_Files->visualItemRect(W.lv_Files->topLevelItem(0));
    const QPoint Name(Cell.left() + 40, Cell.center().y());
    QTest::mouseClick(W.lv_Files->viewport(), Qt::LeftButton, {}, Name);
    QTest::mouseDClick(W.lv_Files->viewport(), Qt::LeftButton, {}, Name);
    const QUrl Expected = QUrl::fromLocalFile(QStringLiteral("/music/my albums/sub/dir/it's $(x).mp3"));
    QCOMPARE(T.Opened, (QList<QUrl>{Expected, Expected, Expected}));
    QVERIFY(T.Messages.isEmpty());
    T.Select(1);
    T.OpenSucceeds = false;
    QTest::keyClick(W.lv_Files, Qt::Key_Return);
    QCOMPARE(T.Opened.last(), QUrl::fromLocalFile(QStringLiteral("/music/my albums/top.mp3")));
    QCOMPARE(T.Messages.size(), 1);
    QCOMPARE(T.Messages[0], QStringLiteral("No such file or directory: /music/my albums/top.mp3"));
  }

  // A file the desktop could not open: one box that says why in the window's language.
  void openFailuresSayWhy_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Why");
    QTest::newRow("missing") << "en_GB.UTF-8"
                             << "gone.mp3"
                             << "No such file or directory: %1";
    QTest::newRow("no player") << "en_GB.UTF-8"
                               << "here.mp3"
                               << "No application is associated with this file: %1";
    QTest::newRow("no player, German") << "de_DE.UTF-8"
                                       << "here.mp3"
                                       << "Dieser Datei ist keine Anwendung zugeordnet: %1";
    if (::geteuid() != 0)
      QTest::newRow("unreadable") << "en_GB.UTF-8"
                                  << "locked.mp3"
                                  << "Permission denied: %1";
  }
  void openFailuresSayWhy() {
    QFETCH(QString, Locale);
    QFETCH(QString, Name);
    QFETCH(QString, Why);
    LoadShippedTexts(Locale);
    TTempDir Dir;
    Dir.Write("here.mp3", TBytes(8));
    const std::string Locked = Dir.Write("locked.mp3", TBytes(8));
    std::filesystem::permissions(Locked, std::filesystem::perms::none);
    TWindow T;
    T.OpenSucceeds = false;
    T.W.ed_Directory->setText(QString::fromStdString(Dir.Path().string()));
    T.W.AddFileRow(Row(Name.toStdString(), {}));
    T.Select(0);
    QTest::keyClick(T.W.lv_Files, Qt::Key_Return);
    QCOMPARE(T.Messages, QStringList{Why.arg(QString::fromStdString(Dir.File(Name.toStdString())))});
  }

  // A name that is not valid UTF-8 reaches the opener as its bytes, percent-encoded; the window
  // finds the file by those bytes too when it says why it could not be opened.
  void openingANameThatIsNotUtf8() {
    TTempDir Dir;
    const std::string Name = "caf\xE9 1.mp3";
    Dir.Write(Name, TBytes(8));
    TWindow T;
    T.OpenSucceeds = false;
    T.W.ed_Directory->setText(QString::fromStdString(Dir.Path().string()));
    T.W.AddFileRow(Row(Name, {}));
    T.Select(0);
    QTest::keyClick(T.W.lv_Files, Qt::Key_Return);
    QCOMPARE(T.Opened.size(), 1);
    QCOMPARE(T.Opened[0].toEncoded(),
             "file://" + QByteArray::fromStdString(Dir.Path().string()) + "/caf%E9%201.mp3");
    const QByteArray Bytes = QByteArray::fromPercentEncoding(T.Opened[0].path(QUrl::FullyEncoded).toLatin1());
    QVERIFY(std::filesystem::exists(Bytes.toStdString()));
    QCOMPARE(T.Messages.size(), 1);
    QVERIFY2(T.Messages[0].startsWith(QStringLiteral("No application is associated")),
             qPrintable(T.Messages[0]));
  }

  // A row's menu opens the file or its folder and copies its path or its findings.
  void rowMenu() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.ed_Directory->setText(QStringLiteral("/music"));
    TResultRow Warned = Row("w.mp3", {{siDirectory, "sub"}});
    Warned.Findings.push_back(TFinding{});
    Warned.Findings.back().Severity = TSeverity::Warning;
    W.AddFileRow(Warned);
    W.AddFileRow(Row("x.mp3", {}));
    auto Actions = [&](int RowIndex) {
      std::unique_ptr<QMenu> Menu = W.RowMenu(W.lv_Files->topLevelItem(RowIndex));
      QStringList Texts;
      for (QAction* A : Menu->actions()) Texts << PlainCaption(A->text());
      return std::make_pair(std::move(Menu), Texts);
    };
    auto [Menu, Texts] = Actions(0);
    QCOMPARE(Texts, (QStringList{"Open", "Open containing folder", "Copy path", "Copy findings",
                                 "Check again", "Write repaired copy..."}));
    Menu->actions()[0]->trigger();
    Menu->actions()[1]->trigger();
    // No file manager showed the file selected: its folder opens instead.
    QCOMPARE(T.Opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/music/sub/w.mp3")),
                                    QUrl::fromLocalFile(QStringLiteral("/music/sub"))}));
    QCOMPARE(T.ShownInFolder, (QList<QStringList>{{QStringLiteral("file:///music/sub/w.mp3")}}));
    QCOMPARE(T.Messages.size(), 0);
    Menu->actions()[2]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/music/sub/w.mp3"));
    QVERIFY(Menu->actions()[3]->isEnabled());
    Menu->actions()[3]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(ReadableFindings("/music/sub/w.mp3", Warned)));
    // Nothing to copy from a row without findings.
    QVERIFY(!Actions(1).first->actions()[3]->isEnabled());
  }

  // The directory edit expands "~" to the home folder and completes folder names; the suggestions
  // close on Escape and when a run starts, and Enter in the edit runs.
  void directoryCompletion() {
    TTempDir Dir;
    std::filesystem::create_directory(Dir.File("second"));
    TWindow T;
    Tfrm_Main& W = T.W;
    QTest::keyClicks(W.ed_Directory, "~/");
    QCOMPARE(W.ed_Directory->text(), QDir::homePath() + QLatin1Char('/'));
    QVERIFY(W.btn_Execute->isEnabled());
    QCompleter* Completer = W.ed_Directory->completer();
    QVERIFY(Completer);
    // The folder model reads a folder in the background once asked for it.
    auto* Folders = qobject_cast<QFileSystemModel*>(Completer->model());
    QVERIFY(Folders);
    const QModelIndex Parent = Folders->index(QString::fromStdString(Dir.Path().string()));
    Folders->fetchMore(Parent);
    QTRY_COMPARE(Folders->rowCount(Parent), 1);
    Completer->setCompletionPrefix(QString::fromStdString(Dir.File("se")));
    Completer->setCurrentRow(0);
    QCOMPARE(Completer->currentCompletion(), QString::fromStdString(Dir.File("second")));

    // Escape closes the suggestions and leaves the folder as typed; a run closes them too, and
    // Enter in the edit starts it.
    W.ed_Directory->setText(QString::fromStdString(Dir.File("se")));
    Completer->complete();
    QTRY_VERIFY(Completer->popup()->isVisible());
    QTest::keyClick(Completer->popup(), Qt::Key_Escape);
    QTRY_VERIFY(!Completer->popup()->isVisible());
    QCOMPARE(W.ed_Directory->text(), QString::fromStdString(Dir.File("se")));
    W.ed_Directory->setText(QString::fromStdString(Dir.Path().string()));
    Completer->setCompletionPrefix(QString::fromStdString(Dir.File("se")));
    Completer->complete();
    QTRY_VERIFY(Completer->popup()->isVisible());
    W.btn_ExecuteClick();
    QVERIFY(!Completer->popup()->isVisible());
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Finished")));
    W.lbl_Status->clear();
    QTest::keyClick(W.ed_Directory, Qt::Key_Return);
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Finished")));
  }

  // Right after a start, "~/" suggests the folders of the home folder as soon as it is read.
  void homeFoldersAreSuggestedAtOnce() {
    TTempDir Home;
    std::filesystem::create_directory(Home.File("Music"));
    const QByteArray OldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(Home.Path().string()));
    {
      TWindow T;
      Tfrm_Main& W = T.W;
      W.ed_Directory->setFocus();
      QTest::keyClicks(W.ed_Directory, "~/");
      QCompleter* Completer = W.ed_Directory->completer();
      QTRY_VERIFY(Completer->popup()->isVisible());
      QCOMPARE(Completer->popup()->model()->index(0, 0).data().toString(), QStringLiteral("Music"));
    }
    qputenv("HOME", OldHome);
  }

  void browse() {
    TWindow T;
    Tfrm_Main& W = T.W;
    QString Preset;
    std::optional<QString> Answer = QStringLiteral("/chosen");
    W.SetDirectoryDialog([&](QWidget*, const QString& P) {
      Preset = P;
      return Answer;
    });
    W.ed_Directory->setText(QStringLiteral("/start"));
    QTest::mouseClick(W.btn_Browse, Qt::LeftButton);
    QCOMPARE(Preset, QStringLiteral("/start"));
    QCOMPARE(W.ed_Directory->text(), QStringLiteral("/chosen"));
    Answer.reset();
    QTest::mouseClick(W.btn_Browse, Qt::LeftButton);
    QCOMPARE(W.ed_Directory->text(), QStringLiteral("/chosen"));
  }

  // The status line follows the hint under the pointer and is rewritten only when it changes.
  void hintsInTheStatusLine() {
    TWindow T;
    Tfrm_Main& W = T.W;
    T.Hover(W.btn_Execute);
    QTRY_COMPARE(W.lbl_Status->text(), QStringLiteral("Tests the files in the specified directory"));
    T.Hover(W.btn_Browse);
    QTRY_VERIFY(W.lbl_Status->text().isEmpty());
    // A label without a hint of its own shows nothing: the panels around it have none either.
    T.Hover(W.lbl_Id3v1);
    QTRY_COMPARE(W.lbl_Status->text(), QStringLiteral("There is an Id3v1 tag at the end of the file"));
    W.SetStatusText("Finished");
    T.Hover(W.lbl_Id3v1, QPoint(2, 2));
    QTest::qWait(20);
    QCOMPARE(W.lbl_Status->text(), QStringLiteral("Finished"));
    // Over the files list: its hint, and below it what its pictures and marks stand for, both
    // lines shown whole.
    T.Hover(W.lv_Files);
    QTRY_VERIFY(W.lbl_Status->text().startsWith(QStringLiteral("Choose the file")));
    QCOMPARE(W.lbl_Status->text().section(QLatin1Char('\n'), 1),
             QStringLiteral("Green: intact \u00B7 red base: last frame cut or invalid \u00B7 broken side: "
                            "synchronization errors \u00B7 yellow or red !: warnings or errors"));
    QVERIFY(W.lbl_Status->heightForWidth(W.lbl_Status->width()) <= W.lbl_Status->height());
    // The part after the first "|" is the one shown.
    W.btn_Quit->setStatusTip(QStringLiteral("short|long|er"));
    T.Hover(W.btn_Quit);
    QTRY_COMPARE(W.lbl_Status->text(), QStringLiteral("long|er"));
  }

  void messageFileReplacesTheTexts() {
    TTempDir Dir;
    const std::string File =
        Dir.Write("velorin.msg", Text("; for the English desktop\r\n[0C]\r\n5=&Ex\xC3\xA9"
                                      "cuter\r\n"
                                      "[09]\r\n 5 = \"&Run the check\" \r\n33=Info, more...\r\n"));
    LoadMessageTable(File, PrimaryLanguageFromLocale("en_GB.UTF-8", nullptr, nullptr));
    TWindow T;
    QCOMPARE(T.W.btn_Execute->text(), QStringLiteral("&Run the check"));
    QCOMPARE(T.W.btn_Execute->accessibleName(), QStringLiteral("Run the check"));
    QCOMPARE(T.W.btn_About->text(), QStringLiteral("Info, more..."));
    QCOMPARE(T.W.btn_Browse->text(), QStringLiteral("&Browse..."));
  }

  // Buttons and choices keep their distance from the right edge; the edit and the files list
  // take the growth; the details panel keeps its width.
  void resizing() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.resize(W.minimumWidth(), 420);
    QTest::qWait(10);
    auto RightGap = [&](QWidget* C) { return W.width() - C->mapTo(&W, QPoint(C->width(), 0)).x(); };
    const QList<QWidget*> Right = {W.btn_Browse, W.btn_Execute,      W.rg_Sort,   W.rg_Unit,
                                   W.btn_Save,   W.btn_SaveFindings, W.btn_About, W.btn_Quit};
    QList<int> Gaps;
    for (QWidget* C : Right) Gaps << RightGap(C);
    const int Edit = W.ed_Directory->width();
    const int List = W.lv_Files->width();
    W.resize(W.minimumWidth() + 300, 620);
    QTest::qWait(10);
    for (qsizetype I = 0; I < Right.size(); ++I) QCOMPARE(RightGap(Right[I]), Gaps[I]);
    QCOMPARE(W.ed_Directory->width(), Edit + 300);
    QCOMPARE(W.lv_Files->width(), List + 300);
    QCOMPARE(W.pnl_FileDetails->width(), 481);
  }

  // In each language of the message file, at the size the window opens and at its smallest, every
  // caption is shown whole: buttons, choices and labels get what their text needs, group titles
  // fit above their boxes, and wrapping labels get the height of their lines.
  void captionsFitInEveryLanguage_data() {
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<bool>("Smallest");
    for (const char* Locale : {"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}) {
      QTest::addRow("%s, opening size", Locale) << Locale << false;
      QTest::addRow("%s, smallest size", Locale) << Locale << true;
    }
  }
  void captionsFitInEveryLanguage() {
    QFETCH(QString, Locale);
    QFETCH(bool, Smallest);
    LoadShippedTexts(Locale);
    TWindow T;
    Tfrm_Main& W = T.W;
    if (Smallest) W.resize(1, 1);
    QTest::qWait(10);
    QVERIFY(W.width() >= W.minimumSizeHint().width());
    auto Check = [](QWidget* C, QSize Needed) {
      QVERIFY2(Needed.width() <= C->width() && Needed.height() <= C->height(),
               qPrintable(QStringLiteral("%1: needs %2 x %3, has %4 x %5")
                              .arg(C->objectName())
                              .arg(Needed.width())
                              .arg(Needed.height())
                              .arg(C->width())
                              .arg(C->height())));
    };
    // An edit's clear button is the edit's own, sized by it.
    for (QAbstractButton* B : W.findChildren<QAbstractButton*>())
      if (!qobject_cast<QLineEdit*>(B->parent())) Check(B, B->sizeHint());
    for (QGroupBox* G : W.findChildren<QGroupBox*>()) Check(G, G->minimumSizeHint());
    for (QLabel* L : W.findChildren<QLabel*>()) {
      if (L->text().isEmpty()) continue;
      if (L->wordWrap())
        Check(L, {0, L->heightForWidth(L->width())});
      else
        Check(L, L->sizeHint());
    }
    // Nothing overlaps its neighbour in the same box.
    for (QGroupBox* G : {W.rg_Sort, W.rg_Unit}) {
      const QList<QRadioButton*> Items = G->findChildren<QRadioButton*>();
      for (qsizetype I = 1; I < Items.size(); ++I)
        QVERIFY2(!Items[I]->geometry().intersects(Items[I - 1]->geometry()),
                 qPrintable(Items[I]->objectName()));
    }
  }

  // Screen readers read every control by its caption, the edit and the lists by their label.
  void accessibleNames() {
    TWindow T;
    Tfrm_Main& W = T.W;
    const QList<QPair<QWidget*, QString>> Names = {{W.ed_Directory, "Directory"},
                                                   {W.btn_Browse, "Browse..."},
                                                   {W.btn_Execute, "Execute"},
                                                   {W.rg_Sort, "Sort"},
                                                   {W.rg_Unit, "Unit"},
                                                   {W.btn_Save, "Save"},
                                                   {W.btn_About, "About..."},
                                                   {W.lv_Files, "Files"},
                                                   {W.lv_SynchroErrors, "Synchronization errors list"},
                                                   {W.btn_Quit, "Close"}};
    for (const auto& [Control, Name] : Names) {
      QAccessibleInterface* A = QAccessible::queryAccessibleInterface(Control);
      QVERIFY(A);
      QCOMPARE(A->text(QAccessible::Name), Name);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(W.btn_Execute)->text(QAccessible::Description),
             QStringLiteral("Tests the files in the specified directory"));
  }

  // The status line and the file name are read by the text they show, which changes while their
  // descriptions stay.
  void changingTextsAreReadAloud() {
    TWindow T;
    Tfrm_Main& W = T.W;
    QCOMPARE(AccessibleText(W.lbl_Status, QAccessible::Description), QStringLiteral("Status"));
    QCOMPARE(AccessibleText(W.lbl_FileFullName, QAccessible::Description), QStringLiteral("File"));
    T.Execute(QString::fromStdString(FTree->Path().string()));
    const QString Outcome = W.lbl_Status->text();
    QVERIFY(Outcome.startsWith(QStringLiteral("Finished: ")));
    QCOMPARE(AccessibleText(W.lbl_Status, QAccessible::Name), W.lbl_Status->text());
    QCOMPARE(AccessibleText(W.lbl_FileFullName, QAccessible::Name), QStringLiteral("sub/both.mp3"));
    T.Select(1);
    QCOMPARE(AccessibleText(W.lbl_FileFullName, QAccessible::Name), QStringLiteral("clean.mp3"));
    T.Hover(W.btn_Execute);
    QTRY_COMPARE(AccessibleText(W.lbl_Status, QAccessible::Name),
                 QStringLiteral("Tests the files in the specified directory"));
    // Where no hint replaces it, the run's outcome shows again.
    T.Hover(W.btn_Browse);
    QTRY_COMPARE(W.lbl_Status->text(), Outcome);
    QCOMPARE(AccessibleText(W.lbl_Status, QAccessible::Name), Outcome);
  }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"

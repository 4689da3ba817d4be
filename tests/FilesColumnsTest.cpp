// The files list of a large collection: its columns sorted by a click on their heading and kept
// with the settings, the filter and its count, and several rows acted on at once.

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "FilesList.h"
#include "FindingText.h"
#include "WindowTestSupport.h"

using namespace velorin;

namespace {

TResultRow Row(const std::string& Caption, const std::string& Dir, int64_t Size, int64_t Ms) {
  TResultRow R;
  R.Caption = Caption;
  R.SubItems.assign(kSubItemCount, "0");
  R.SubItems[siDirectory] = Dir;
  R.SubItems[siLastFrame] = "";
  R.ProgressBytes = Size;
  R.Values.PlayingTime = Ms;
  return R;
}

TResultRow WithFinding(TResultRow R, TSeverity Severity) {
  TFinding F{};
  F.Id = TFindingId::EndJunk;
  F.Severity = Severity;
  F.Pos = 100;
  F.Count = 7;
  R.Findings.push_back(F);
  return R;
}

QStringList Shown(const QTreeWidget* List) {
  QStringList Names;
  for (int I = 0; I < List->topLevelItemCount(); ++I)
    if (!List->topLevelItem(I)->isHidden()) Names << List->topLevelItem(I)->text(fcName);
  return Names;
}

QTreeWidgetItem* Item(const Tfrm_Main& W, const std::string& Caption) {
  for (int I = 0; I < W.lv_Files->topLevelItemCount(); ++I)
    if (RowOf(W.lv_Files->topLevelItem(I)).Caption == Caption) return W.lv_Files->topLevelItem(I);
  return nullptr;
}

void ClickHeading(QTreeWidget* List, int Column) {
  QHeaderView* H = List->header();
  List->scrollToItem(List->topLevelItem(0));
  H->setOffset(0);
  const QPoint At(H->sectionViewportPosition(Column) + 8, H->height() / 2);
  QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, At);
}

}  // namespace

class FilesColumnsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }
  void cleanup() { RestoreEnglishTexts(); }

  // A click on a heading sorts by that column, a second click reverses it; the name and folder
  // columns are the Sort choice's orders, and the columns shown and the order are remembered.
  void headingsSortAndAreRemembered() {
    {
      TWindow T;
      Tfrm_Main& W = T.W;
      W.resize(1900, 700);
      W.AddFileRow(Row("b.mp3", "z", 300, 9000));
      W.AddFileRow(WithFinding(Row("c.mp3", "x", 100, 1000), TSeverity::Warning));
      W.AddFileRow(WithFinding(Row("a.mp3", "y", 200, 5000), TSeverity::Error));
      QCOMPARE(Shown(W.lv_Files), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
      const struct {
        int Column;
        QStringList Order;
      } Clicks[] = {
          {fcSize, {"c.mp3", "a.mp3", "b.mp3"}},   {fcSize, {"b.mp3", "a.mp3", "c.mp3"}},
          {fcTime, {"c.mp3", "a.mp3", "b.mp3"}},   {fcProblem, {"a.mp3", "c.mp3", "b.mp3"}},
          {fcFolder, {"c.mp3", "a.mp3", "b.mp3"}}, {fcName, {"a.mp3", "b.mp3", "c.mp3"}},
          {fcName, {"c.mp3", "b.mp3", "a.mp3"}},   {fcFolder, {"c.mp3", "a.mp3", "b.mp3"}},
      };
      for (const auto& C : Clicks) {
        ClickHeading(W.lv_Files, C.Column);
        QCOMPARE(Shown(W.lv_Files), C.Order);
        QCOMPARE(W.lv_Files->header()->sortIndicatorSection(), C.Column);
      }
      // Sorted by folder: the Sort choice says so; a row added goes to its place.
      QVERIFY(W.findChild<QRadioButton*>(QStringLiteral("rg_Sort_1"))->isChecked());
      W.AddFileRow(Row("d.mp3", "w", 1, 1));
      QCOMPARE(Shown(W.lv_Files).first(), QStringLiteral("d.mp3"));
      QCOMPARE(W.lv_Files->topLevelItem(0)->text(fcFormat), QStringLiteral("MP3"));
      QCOMPARE(
          W.lv_Files->topLevelItem(2)->text(fcProblem),
          QString::fromStdString(FindingText(WithFinding(Row("", "", 0, 0), TSeverity::Error).Findings[0])));
      W.lv_Files->header()->setSectionHidden(fcSize, true);
      W.close();
    }
    Tfrm_Main Again;
    QVERIFY(Again.lv_Files->header()->isSectionHidden(fcSize));
    QVERIFY(!Again.lv_Files->header()->isSectionHidden(fcTime));
    QVERIFY(Again.lv_Files->header()->isSectionHidden(siDirectory + 1));
    QCOMPARE(Again.lv_Files->header()->sortIndicatorSection(), int{fcFolder});
  }

  // The filter shows the rows whose name or folder holds its text, letter case aside, together
  // with Only files with problems; the count says how many rows show. A selected row the filter
  // hides takes its details with it.
  void filterShowsMatchingRowsAndCountsThem() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.AddFileRow(Row("Song.mp3", "Rock/70s", 1, 1));
    W.AddFileRow(WithFinding(Row("other.mp3", "jazz", 1, 1), TSeverity::Error));
    W.AddFileRow(Row("rocket.mp3", "", 1, 1));
    W.lv_Files->setFocus();
    W.lv_Files->setCurrentItem(Item(W, "other.mp3"));
    QVERIFY(!W.lbl_FileFullName->text().isEmpty());
    QTest::keyClick(&W, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(W.ed_Filter->hasFocus());
    QTest::keyClicks(W.ed_Filter, "ROCK");
    QCOMPARE(Shown(W.lv_Files), (QStringList{"rocket.mp3", "Song.mp3"}));
    QCOMPARE(W.lbl_Shown->text(), QStringLiteral("2 of 3 shown"));
    QVERIFY(W.lbl_FileFullName->text().isEmpty());
    QVERIFY(W.lv_Files->selectedItems().isEmpty());
    W.cb_ProblemsOnly->setChecked(true);
    QCOMPARE(Shown(W.lv_Files), QStringList{});
    QCOMPARE(W.lbl_Shown->text(), QStringLiteral("0 of 3 shown"));
    W.ed_Filter->clear();
    QCOMPARE(Shown(W.lv_Files), QStringList{"other.mp3"});
    QCOMPARE(W.lbl_Shown->text(), QStringLiteral("1 of 3 shown"));
  }

  // Several rows selected: their paths go to the clipboard as text and as file URLs with the
  // names' bytes kept, their findings as lines to read, and the file manager is asked to show
  // them all.
  void severalRowsAtOnce() {
    TWindow T;
    Tfrm_Main& W = T.W;
    W.ed_Directory->setText(QStringLiteral("/music"));
    W.AddFileRow(WithFinding(Row("\xE9t\xE9.mp3", "caf\xE9", 1, 1), TSeverity::Warning));
    W.AddFileRow(WithFinding(Row("b.mp3", "", 1, 1), TSeverity::Error));
    W.AddFileRow(Row("c.mp3", "", 1, 1));
    W.lv_Files->setCurrentItem(Item(W, "\xE9t\xE9.mp3"));
    Item(W, "b.mp3")->setSelected(true);
    QCOMPARE(W.lv_Files->selectedItems().size(), 2);
    std::unique_ptr<QMenu> Menu = W.RowMenu(Item(W, "b.mp3"));
    auto Action = [&](const char* Caption) {
      for (QAction* A : Menu->actions())
        if (A->text().remove(QLatin1Char('&')) == QLatin1String(Caption)) return A;
      return static_cast<QAction*>(nullptr);
    };
    Action("Copy path")->trigger();
    const QMimeData* Copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(Copied);
    QCOMPARE(Copied->data(QStringLiteral("text/uri-list")),
             QByteArray("file:///music/b.mp3\r\nfile:///music/caf%E9/%E9t%E9.mp3\r\n"));
    QCOMPARE(Copied->data(QStringLiteral("text/plain")),
             QByteArray("/music/b.mp3\n/music/caf\xE9/\xE9t\xE9.mp3"));
    Action("Copy findings")->trigger();
    const QStringList Lines =
        QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(Lines.size(), 2);
    QVERIFY(Lines[0].startsWith(QStringLiteral("/music/b.mp3: error: ")));
    QVERIFY(Lines[1].contains(QStringLiteral(": warning: ")));
    T.ShowSucceeds = true;
    Action("Open containing folder")->trigger();
    QCOMPARE(T.ShownInFolder,
             (QList<QStringList>{{"file:///music/b.mp3", "file:///music/caf%E9/%E9t%E9.mp3"}}));
    QVERIFY(T.Opened.isEmpty());
  }

  // Save offers the report and JSON Lines; a name of the JSON Lines type gets a line per row with
  // its path and findings.
  void saveAsJsonLines() {
    TTempDir Out;
    TWindow T;
    Tfrm_Main& W = T.W;
    W.ed_Directory->setText(QStringLiteral("/music"));
    W.AddFileRow(WithFinding(Row("a.mp3", "sub", 1, 1), TSeverity::Error));
    W.AddFileRow(Row("b.mp3", "", 1, 1));
    W.SetControlEnabled(TRunControl::Save, true);
    const std::string File = Out.File("rows.jsonl");
    T.Save(QString::fromStdString(File));
    QCOMPARE(T.DialogTypes, QStringList{"Report (*.txt);;JSON Lines (*.jsonl)"});
    QFile Saved(QString::fromStdString(File));
    QVERIFY(Saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = Saved.readAll().split('\n');
    QCOMPARE(Lines.size(), 3);
    QVERIFY(Lines[0].startsWith("{\"path\":\"/music/sub/a.mp3\""));
    QVERIFY(Lines[0].contains("\"severity\":\"error\""));
    QVERIFY(Lines[1].startsWith("{\"path\":\"/music/b.mp3\""));
  }

  // Check again tests the selected files anew and puts their rows in place of the old ones; the
  // status line counts again.
  void checkAgainReplacesTheRows() {
    TTempDir Dir;
    const TBytes Intact = Frames(kMpeg1L3, kMpeg1L3Length, 20);
    Dir.Write("a.mp3", Intact);
    Dir.Write("b.mp3", Intact);
    TWindow T;
    Tfrm_Main& W = T.W;
    T.Execute(QString::fromStdString(Dir.Path().string()));
    QCOMPARE(W.lv_Files->topLevelItemCount(), 2);
    QCOMPARE(W.lv_Files->topLevelItem(1)->text(fcProblem), QString());
    // b.mp3 loses half of its last frame.
    std::filesystem::resize_file(Dir.File("b.mp3"), Intact.size() - 200);
    W.lv_Files->setCurrentItem(W.lv_Files->topLevelItem(1));
    std::unique_ptr<QMenu> Menu = W.RowMenu(W.lv_Files->topLevelItem(1));
    Menu->actions()[4]->trigger();
    QCOMPARE(W.lv_Files->topLevelItemCount(), 2);
    QCOMPARE(RowOf(W.lv_Files->topLevelItem(1)).Caption, std::string("b.mp3"));
    QVERIFY(RowOf(W.lv_Files->topLevelItem(1)).StateIndex != 0);
    QVERIFY(W.lbl_Status->text().contains(QStringLiteral("1 with problems")));
    QVERIFY(!W.lbl_LastFrame->text().isEmpty());
  }

  // Write repaired copy: the folder asked for, a verified copy written there at the file's path
  // below the checked folder, the original as it was; a folder inside the checked tree refused.
  void repairedCopyFromTheWindow() {
    TTempDir Dir;
    TTempDir Copies;
    const TBytes Damaged =
        Cat({Frames(kMpeg1L3, kMpeg1L3Length, 12), Fill(300, 0x55), Frames(kMpeg1L3, kMpeg1L3Length, 12)});
    Dir.Write("sub/gap.mp3", Damaged);
    TWindow T;
    Tfrm_Main& W = T.W;
    T.Execute(QString::fromStdString(Dir.Path().string()));
    QCOMPARE(W.lv_Files->topLevelItemCount(), 1);
    auto Repair = [&] {
      std::unique_ptr<QMenu> Menu = W.RowMenu(W.lv_Files->topLevelItem(0));
      Menu->actions().last()->trigger();
    };
    T.ChosenFolder = QString::fromStdString(Dir.File("sub"));
    Repair();
    QCOMPARE(T.Messages.size(), 1);
    QVERIFY(!std::filesystem::exists(Dir.File("sub/sub")));
    T.ChosenFolder = QString::fromStdString(Copies.Path().string());
    Repair();
    QCOMPARE(T.Messages.size(), 2);
    QVERIFY2(T.Messages[1].startsWith(QStringLiteral("repaired: ")), qPrintable(T.Messages[1]));
    QVERIFY(T.Messages[1].contains(QStringLiteral("verified")));
    QCOMPARE(ReadFileBytes(Copies.File("sub/gap.mp3")), Frames(kMpeg1L3, kMpeg1L3Length, 24));
    QCOMPARE(ReadFileBytes(Dir.File("sub/gap.mp3")), Damaged);
  }
};

QTEST_MAIN(FilesColumnsTest)
#include "FilesColumnsTest.moc"

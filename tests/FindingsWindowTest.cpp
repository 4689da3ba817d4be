// The findings in the main window on the offscreen platform: the mark on the files rows, the
// findings list of the selected row, the music-CRC choice, Save findings against the
// command-line checker, the new controls' names, hints and tab order, and their translations in
// the sample message file.

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "FindingText.h"
#include "LameEncode.h"
#include "MainForm.h"
#include "MessageTable.h"
#include "StatusImages.h"
#include "TestRun.h"
#include "Translation.h"
#include "WindowTestSupport.h"
#include "mpeg/MpegFrameHdr.h"

using namespace velorin;

namespace fs = std::filesystem;

namespace {

QImage Argb(const QPixmap& Pixmap) { return Pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

bool Shows(const QIcon& Icon, const QPixmap& Picture) { return Argb(Icon.pixmap(16, 16)) == Argb(Picture); }

// The row the engine makes of a file in Dir, tested as the window's run tests it.
TResultRow EngineRow(const TTempDir& Dir, const std::string& Name, bool MusicCrc) {
  TAudioTester Tester;
  Tester.SetFindingOptions(TFindingOptions{.Enabled = true, .MusicCrc = MusicCrc});
  const std::string Path = Dir.File(Name);
  return TestToRow(Tester, Path, TFileEntry{Name, "", static_cast<int64_t>(fs::file_size(Path)), 0});
}

QStringList Texts(const TResultRow& Row) {
  QStringList Lines;
  for (const TFinding& F : Row.Findings) Lines << QString::fromStdString(FindingText(F));
  return Lines;
}

bool Has(const TResultRow& Row, TFindingId Id, TSeverity Severity) {
  for (const TFinding& F : Row.Findings)
    if (F.Id == Id && F.Severity == Severity) return true;
  return false;
}

// The names of the "{name}" values a text fills in.
std::multiset<QString> Placeholders(const std::string& Text) {
  std::multiset<QString> Names;
  static const QRegularExpression Value(QStringLiteral("\\{([a-z]+)\\}"));
  for (const QRegularExpressionMatch& M : Value.globalMatch(QString::fromStdString(Text)))
    Names.insert(M.captured(1));
  return Names;
}

// An APEv2 tag with its header and one item, as taggers append it.
TBytes ApeTag() {
  const TBytes Item = Cat({TBytes{6, 0, 0, 0, 0, 0, 0, 0}, Text("Title"), TBytes{0}, Text("Intact")});
  auto Block = [&](uint32_t Flags) {
    TBytes B = Text("APETAGEX");
    PutLittleEndian(B, 2000, 4);
    PutLittleEndian(B, static_cast<uint32_t>(Item.size() + 32), 4);
    PutLittleEndian(B, 1, 4);
    PutLittleEndian(B, Flags, 4);
    return Cat({B, Fill(8)});
  };
  return Cat({Block(0xA0000000), Item, Block(0x80000000)});
}

}  // namespace

class FindingsWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempDir> FTree;
  QString FRoot;

 private slots:
  // A protected encode as it came from lame; a copy with one side-information byte of a middle
  // frame flipped, so that frame's CRC no longer matches; and a copy with an APEv2 tag appended.
  void initTestCase() {
    VELORIN_QSKIP_WITHOUT(kLame);
    InitWindowTests();
    FTree = std::make_unique<TTempDir>();
    FRoot = QString::fromStdString(FTree->Path().string());
    const std::string Error = EncodeClip(*FTree, 3, {{"intact.mp3", "-p -b 128"}});
    QVERIFY2(Error.empty(), Error.c_str());
    fs::remove(FTree->File("clip.wav"));
    const TBytes Intact = ReadFileBytes(FTree->File("intact.mp3"));
    std::vector<std::size_t> Starts;
    TMpegFrameHdr Header;
    for (std::size_t At = 0; At + 4 <= Intact.size() && Header.Decode(&Intact[At], 4);
         At += static_cast<std::size_t>(Header.FrameLength()))
      Starts.push_back(At);
    QVERIFY2(Starts.size() > 100, "the frames do not chain through the encode");
    QVERIFY(Header.Protected() && Header.Channels() == 2);
    TBytes Damaged = Intact;
    // Header, CRC, then 32 bytes of side information in stereo.
    Damaged[Starts[Starts.size() / 2] + 4 + 2 + 10] ^= 0x01;
    FTree->Write("damaged.mp3", Damaged);
    FTree->Write("tagged.mp3", Cat({Intact, ApeTag()}));
  }
  void cleanup() { RestoreEnglishTexts(); }

  // The damaged row carries the error mark over its unchanged state picture, the others none;
  // the selected row's findings, infos included, are listed with their severity pictures, and go
  // when the selection goes and when a run starts.
  void markAndFindingsList() {
    TWindow T;
    Tfrm_Main& W = T.W;
    T.Execute(FRoot);
    QVERIFY(T.Messages.isEmpty());
    QCOMPARE(W.lv_Files->topLevelItemCount(), 3);
    const TResultRow Damaged = EngineRow(*FTree, "damaged.mp3", true);
    const TResultRow Intact = EngineRow(*FTree, "intact.mp3", true);
    const TResultRow Tagged = EngineRow(*FTree, "tagged.mp3", true);
    QVERIFY(Has(Damaged, TFindingId::FrameCrc, TSeverity::Error));
    QVERIFY(!Intact.HasProblemFinding());
    QVERIFY(!Tagged.HasProblemFinding());
    QVERIFY(Has(Tagged, TFindingId::EndTag, TSeverity::Info));
    QCOMPARE(Tagged.Findings.size(), Intact.Findings.size() + 1);
    for (const TResultRow* Row : {&Damaged, &Intact, &Tagged}) QCOMPARE(Row->StateIndex, 0);

    QVERIFY(Shows(T.Item("damaged.mp3")->icon(0), StateImage(0, 1, TFindingMark::Error)));
    QVERIFY(!Shows(T.Item("damaged.mp3")->icon(0), StateImage(0)));
    for (const char* Name : {"intact.mp3", "tagged.mp3"}) {
      QVERIFY2(Shows(T.Item(QLatin1String(Name))->icon(0), StateImage(0)), Name);
      QVERIFY(T.Item(QLatin1String(Name))->data(0, Qt::AccessibleDescriptionRole).toString().isEmpty());
    }
    // The mark's description names the problem in the finding's own words.
    const QString Problem = T.Item("damaged.mp3")->data(0, Qt::AccessibleDescriptionRole).toString();
    QVERIFY2(Problem.contains(QString::fromStdString(FindingText(Damaged.Findings.front()))),
             qPrintable(Problem));

    // The run selected the first row; every row shows its own findings.
    QCOMPARE(W.lv_Files->currentItem(), T.Item("damaged.mp3"));
    QCOMPARE(T.FindingLines(), Texts(Damaged));
    for (const auto& [Name, Row] : {std::pair{"intact.mp3", &Intact}, std::pair{"tagged.mp3", &Tagged},
                                    std::pair{"damaged.mp3", &Damaged}}) {
      T.Select(QLatin1String(Name));
      QCOMPARE(T.FindingLines(), Texts(*Row));
      for (int I = 0; I < W.lv_Findings->topLevelItemCount(); ++I) {
        const TSeverity Severity = Row->Findings[static_cast<std::size_t>(I)].Severity;
        QVERIFY(Shows(W.lv_Findings->topLevelItem(I)->icon(0), SeverityImage(Severity)));
        QCOMPARE(W.lv_Findings->topLevelItem(I)->data(0, Qt::AccessibleDescriptionRole).toString(),
                 QLatin1String(SeverityName(Severity)));
      }
    }
    // A change of unit shows the row again, with the same findings once.
    W.findChild<QRadioButton*>(QStringLiteral("rg_Unit_0"))->click();
    QCOMPARE(T.FindingLines(), Texts(Damaged));

    W.lv_Files->clearSelection();
    QCOMPARE(W.lv_Findings->topLevelItemCount(), 0);
    T.Select(QStringLiteral("intact.mp3"));
    int ListedDuringRun = -1;
    QTimer::singleShot(0, &W, [&] { ListedDuringRun = W.lv_Findings->topLevelItemCount(); });
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
    QCOMPARE(ListedDuringRun, 0);
    QCOMPARE(T.FindingLines(), Texts(Damaged));
  }

  // Over a row the status line names its folder, and over a marked row also what the mark stands
  // for.
  void markHint() {
    TWindow T;
    Tfrm_Main& W = T.W;
    T.Execute(FRoot);
    const QString Mark = T.Item("damaged.mp3")->data(0, Qt::AccessibleDescriptionRole).toString();
    QVERIFY(Mark.startsWith(QStringLiteral("Findings: ")));
    auto Over = [&](const char* Name) {
      const QRect Row = W.lv_Files->visualItemRect(T.Item(QLatin1String(Name)));
      return QPoint(Row.left() + 40, Row.center().y());
    };
    const QString Folder = QStringLiteral("Folder: ") + FRoot;
    T.Hover(W.lv_Files->viewport(), Over("damaged.mp3"));
    QTRY_COMPARE(W.lbl_Status->text(), Folder + QStringLiteral(" \u2014 ") + Mark);
    T.Hover(W.lv_Files->viewport(), Over("intact.mp3"));
    QTRY_COMPARE(W.lbl_Status->text(), Folder);
    T.Hover(W.lv_Files->viewport(), Over("damaged.mp3"));
    QTRY_COMPARE(W.lbl_Status->text(), Folder + QStringLiteral(" \u2014 ") + Mark);
    T.Hover(W.cb_MusicCrc, W.cb_MusicCrc->rect().center());
    QTRY_COMPARE(W.lbl_Status->text(), QString::fromStdString(Msg(msgMusicCrcHint)));
  }

  // The check box adds the music CRC to the next run, and is checked at start: a matching CRC is
  // an info on the intact file, only when checked. It keeps its state while a run goes on.
  void musicCrcChoice() {
    TWindow T;
    Tfrm_Main& W = T.W;
    QVERIFY(W.cb_MusicCrc->isChecked());
    QVERIFY(W.cb_MusicCrc->isEnabled());
    const TResultRow Plain = EngineRow(*FTree, "intact.mp3", false);
    const TResultRow Checked = EngineRow(*FTree, "intact.mp3", true);
    QVERIFY(Has(Checked, TFindingId::MusicCrcOk, TSeverity::Info));
    QVERIFY(!Has(Plain, TFindingId::MusicCrcOk, TSeverity::Info));

    T.Execute(FRoot);
    T.Select(QStringLiteral("intact.mp3"));
    QCOMPARE(T.FindingLines(), Texts(Checked));

    QTest::keyClick(W.cb_MusicCrc, Qt::Key_Space);
    QVERIFY(!W.cb_MusicCrc->isChecked());
    bool EnabledDuringRun = true;
    bool DeepEnabledDuringRun = true;
    bool SaveDuringRun = true;
    QTimer::singleShot(0, &W, [&] {
      EnabledDuringRun = W.cb_MusicCrc->isEnabled();
      DeepEnabledDuringRun = W.cb_Deep->isEnabled();
      SaveDuringRun = W.btn_SaveFindings->isEnabled();
    });
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
    QVERIFY(!EnabledDuringRun);
    QVERIFY(!DeepEnabledDuringRun);
    QVERIFY(!SaveDuringRun);
    QVERIFY(W.cb_MusicCrc->isEnabled());
    QVERIFY(W.cb_Deep->isEnabled());
    QVERIFY(!W.cb_MusicCrc->isChecked());
    T.Select(QStringLiteral("intact.mp3"));
    QCOMPARE(T.FindingLines(), Texts(Plain));

    QTest::keyClick(W.cb_MusicCrc, Qt::Key_Space);
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
    T.Select(QStringLiteral("intact.mp3"));
    QCOMPARE(T.FindingLines(), Texts(Checked));
  }

  // Save findings writes what the checker prints with --findings for the same tree and choice;
  // Save still writes the report.
  void saveFindingsAsTheChecker() {
    TWindow T;
    Tfrm_Main& W = T.W;
    QVERIFY(!W.btn_SaveFindings->isEnabled());
    TTempDir Out;
    const QString Findings = QString::fromStdString(Out.File("findings.txt"));
    const QString Report = QString::fromStdString(Out.File("report.txt"));
    T.Execute(FRoot);
    QVERIFY(W.btn_SaveFindings->isEnabled());
    T.SaveFindings(Findings);
    QVERIFY(T.Messages.isEmpty());
    // The music CRC is on in both at start; the window's audio data check is off, as the
    // checker's is without --deep.
    const QByteArray Expected = Checker({QStringLiteral("--findings"), FRoot});
    QVERIFY(Expected.contains("\tdamaged.mp3\terror\tframe-crc\t"));
    QVERIFY(Expected.contains("\tdamaged.mp3\terror\tmusic-crc\t"));
    QCOMPARE(FileBytes(Findings), Expected);
    T.SaveAs = Report;
    QTest::mouseClick(W.btn_Save, Qt::LeftButton);
    QCOMPARE(FileBytes(Report), Checker({FRoot}));

    W.cb_MusicCrc->setChecked(false);
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
    T.SaveFindings(Findings);
    QCOMPARE(FileBytes(Findings),
             Checker({QStringLiteral("--findings"), QStringLiteral("--no-music-crc"), FRoot}));

    W.cb_MusicCrc->setChecked(true);
    W.cb_Deep->setChecked(true);
    QTest::mouseClick(W.btn_Execute, Qt::LeftButton);
    T.SaveFindings(Findings);
    QCOMPARE(FileBytes(Findings), Checker({QStringLiteral("--findings"), QStringLiteral("--deep"), FRoot}));
    QCOMPARE(T.DialogDirectories.size(), 4);
    QVERIFY(T.Messages.isEmpty());
  }

  void cancelledSaveWritesNothing() {
    TWindow T;
    T.Execute(FRoot);
    TTempDir Out;
    T.SaveFindings(std::nullopt);
    QCOMPARE(T.DialogDirectories.size(), 1);
    QVERIFY(fs::is_empty(Out.Path()));
    QVERIFY(T.Messages.isEmpty());
  }

  // A save that cannot write leaves the old file as it was and says why, with the path, once.
  // Without write permission in its directory; root writes anywhere, so there the temporary name
  // beside the target is made too long for the file system instead.
  void failedSaveSaysWhy() {
    TWindow T;
    T.Execute(FRoot);
    TTempDir Dir;
    const TUnsavableTarget Target(Dir, "findings.txt", "old\r\n");
    T.SaveFindings(Target.Path);
    Target.Verify(T.Messages);
  }

  // The findings list takes the window's growth in height, never the details panel's width; a
  // finding too long for its line wraps instead of being cut.
  void findingsListLayout() {
    TWindow T;
    Tfrm_Main& W = T.W;
    TResultRow Row;
    Row.Caption = "long.mp3";
    Row.SubItems.assign(kSubItemCount, "0");
    TFinding Long;
    Long.Id = TFindingId::Id3v2NotFirst;
    Long.Severity = TSeverity::Warning;
    Long.Pos = 0x123456;
    Long.Count = 1234567890;
    TFinding Short;
    Short.Id = TFindingId::MusicCrcOk;
    Row.Findings = {Short, Long};
    W.AddFileRow(Row);
    W.lv_Files->setCurrentItem(W.lv_Files->topLevelItem(0));
    QTest::qWait(10);
    // At its first size the window shows a few lines of findings.
    const int Height = W.lv_Findings->height();
    const int Width = W.pnl_FileDetails->width();
    const QRect ShortLine = W.lv_Findings->visualItemRect(W.lv_Findings->topLevelItem(0));
    QVERIFY2(Height >= 3 * ShortLine.height(), qPrintable(QString::number(Height)));
    W.resize(W.width() + 300, W.height() + 200);
    QTest::qWait(10);
    QCOMPARE(W.lv_Findings->height(), Height + 200);
    QCOMPARE(W.pnl_FileDetails->width(), Width);
    const QRect LongLine = W.lv_Findings->visualItemRect(W.lv_Findings->topLevelItem(1));
    QVERIFY(W.lv_Findings->fontMetrics().horizontalAdvance(T.FindingLines()[1]) > LongLine.width());
    QVERIFY2(LongLine.height() > ShortLine.height() &&
                 LongLine.height() >= 2 * W.lv_Findings->fontMetrics().lineSpacing(),
             qPrintable(QStringLiteral("%1 / %2").arg(LongLine.height()).arg(ShortLine.height())));
  }

  // Screen readers read the new controls by their captions and hints; Tab reaches them next to
  // the controls they belong with.
  void namesHintsAndTabOrder() {
    TWindow T;
    Tfrm_Main& W = T.W;
    const QList<QPair<QWidget*, QPair<int, int>>> Controls = {
        {W.cb_MusicCrc, {msgMusicCrc, msgMusicCrcHint}},
        {W.cb_Deep, {msgDeep, msgDeepHint}},
        {W.btn_SaveFindings, {msgSaveFindings, msgSaveFindingsHint}},
        {W.lv_Findings, {msgFindings, msgFindingsHint}}};
    for (const auto& [Control, Texts] : Controls) {
      QAccessibleInterface* A = QAccessible::queryAccessibleInterface(Control);
      QVERIFY(A);
      QCOMPARE(A->text(QAccessible::Name), QString::fromStdString(Msg(Texts.first)).remove(QLatin1Char('&')));
      QCOMPARE(A->text(QAccessible::Description), QString::fromStdString(Msg(Texts.second)));
      QCOMPARE(Control->statusTip(), QString::fromStdString(Msg(Texts.second)));
    }
    QCOMPARE(W.cb_MusicCrc->text(), QStringLiteral("&Verify audio checksums (slower)"));
    QCOMPARE(W.btn_SaveFindings->text(), QStringLiteral("Save fi&ndings..."));
    QCOMPARE(W.gb_Findings->title(), QStringLiteral("Findings"));

    W.ed_Directory->setText(QStringLiteral("/music"));
    W.SetControlEnabled(TRunControl::Save, true);
    W.ed_Directory->setFocus(Qt::TabFocusReason);
    QList<QWidget*> Order;
    for (int I = 0; I < 17; ++I) {
      Order << QApplication::focusWidget();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    auto Follows = [&](QWidget* First, QWidget* Second) {
      return Order.indexOf(Second) == Order.indexOf(First) + 1;
    };
    QVERIFY(Follows(W.btn_Browse, W.cb_MusicCrc));
    QVERIFY(Follows(W.cb_MusicCrc, W.cb_Deep));
    QVERIFY(Follows(W.cb_Deep, W.btn_Execute));
    QVERIFY(Follows(W.btn_Save, W.btn_SaveFindings));
    QVERIFY(Follows(W.btn_SaveFindings, W.btn_About));
    QVERIFY(Follows(W.btn_About, W.ed_Filter));
    QVERIFY(Follows(W.ed_Filter, W.cb_ProblemsOnly));
    QVERIFY(Follows(W.cb_ProblemsOnly, W.lv_Files));
    QVERIFY(Follows(W.lv_SynchroErrors, W.lv_Findings));
    QVERIFY(Follows(W.lv_Findings, W.btn_Quit));
  }

  // The sample message file translates every new message into French and German with the same
  // values to fill in, and the window shows the translated captions.
  void messageFileTranslatesTheFindings_data() {
    QTest::addColumn<QString>("Locale");
    QTest::newRow("French") << "fr_FR.UTF-8";
    QTest::newRow("German") << "de_DE.UTF-8";
  }
  void messageFileTranslatesTheFindings() {
    QFETCH(QString, Locale);
    LoadShippedTexts(Locale);
    for (int I = msgFindEndTag; I < kMessageCount; ++I) {
      const std::string English = MessageDefault(I);
      const std::string& Translated = Msg(I);
      QVERIFY2(Placeholders(Translated) == Placeholders(English),
               qPrintable(QString::fromStdString(Translated)));
    }
    TWindow T;
    QCOMPARE(T.W.btn_SaveFindings->text(), QString::fromStdString(Msg(msgSaveFindings)));
    QCOMPARE(T.W.cb_MusicCrc->text(), QString::fromStdString(Msg(msgMusicCrc)));
    QCOMPARE(T.W.gb_Findings->title(), QString::fromStdString(Msg(msgFindings)));
  }
};

QTEST_MAIN(FindingsWindowTest)
#include "FindingsWindowTest.moc"

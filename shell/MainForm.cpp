#include "MainForm.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "Details.h"
#include "FindingText.h"
#include "Globals.h"
#include "MessageTable.h"
#include "ProgramIcon.h"
#include "Report.h"
#include "SortOrder.h"
#include "StatusImages.h"

namespace velorin {

namespace {

constexpr char kWindowCaption[] = "Velorin";
// Geometry in pixels at 96 dpi; Qt scales it with the screen, and the layouts let controls grow
// with a larger font.
// Wide enough for the top row at its natural size, the music-CRC choice under the directory.
constexpr int kClientWidth = 800;
// Tall enough for the choices at the top and a few lines of findings below the details.
constexpr int kClientHeight = 560;
constexpr int kTopHeight = 66;
constexpr int kBottomHeight = 34;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kDetailsWidth = 481;
constexpr int kFileNameHeight = 52;
constexpr int kSynchroWidth = 287;
constexpr int kSynchroListWidth = 68;
constexpr int kDetailLineHeight = 25;
constexpr int kSynchroLineHeight = 30;
constexpr int kFindingsListHeight = 76;
// Events are pumped from inside a run at most this often: a pump per frame would cost more than
// the walk, and the clock is read only every few calls for the same reason.
constexpr qint64 kPumpIntervalMs = 15;
constexpr int kCallsPerClockRead = 64;

// Files list: the caption column, then one column per sub-item of the result row.
const char* const kFilesColumns[] = {"File",       "Calculated size", "Physical size",  "Id3v1",
                                     "Last frame", "Synchro errors",  "Synchro List",   "Directory",
                                     "FileDate",   "BravaTag",        "Calculated size"};
const char* const kSynchroColumns[] = {"Synchro erors", "Last", "Expected", "Found"};
const char* const kFindingsColumns[] = {"Findings"};

QString Q(const std::string& Text) { return QString::fromStdString(Text); }
QString Message(int Index) { return Q(Msg(Index)); }

// A caption without its accelerator marks, as assistive technology reads it.
QString PlainCaption(QString Caption) {
  Caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
  Caption.remove(QLatin1Char('&'));
  Caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return Caption;
}

// The status line shows the part of a hint after its first "|".
QString LongHint(const QString& Hint) {
  const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
  return Bar < 0 ? Hint : Hint.mid(Bar + 1);
}

// Painted once: a run adds a row per file.
const QIcon& CachedStateIcon(int Index, TFindingMark Mark) {
  static const std::array<std::array<QIcon, kStateImageCount>, 3> Icons = {
      StateIcons(TFindingMark::None), StateIcons(TFindingMark::Warning), StateIcons(TFindingMark::Error)};
  return Icons[static_cast<std::size_t>(Mark)]
              [static_cast<std::size_t>(std::clamp(Index, 0, kStateImageCount - 1))];
}

const QIcon& CachedSeverityIcon(TSeverity Severity) {
  static const std::array<QIcon, 3> Icons = {SeverityIcon(TSeverity::Info), SeverityIcon(TSeverity::Warning),
                                             SeverityIcon(TSeverity::Error)};
  return Icons[static_cast<std::size_t>(Severity)];
}

// What the mark on a files row stands for: the texts of the row's errors and warnings.
QString ProblemsText(const TResultRow& Row) {
  QStringList Problems;
  for (const TFinding& F : Row.Findings)
    if (IsProblem(F)) Problems << Q(FindingText(F));
  return PlainCaption(Message(msgFindings)) + QStringLiteral(": ") + Problems.join(QStringLiteral("; "));
}

// A row of the files list: the result row it shows, with its texts as the columns. A row whose
// findings hold a problem carries the mark over its state picture, and says what the mark stands
// for as its hint and to assistive technology.
class TFileItem : public QTreeWidgetItem {
 public:
  explicit TFileItem(TResultRow Row) : FRow(std::move(Row)) {
    setText(0, Q(FRow.Caption));
    const TFindingMark Mark = FindingMark(FRow.Findings);
    setIcon(0, CachedStateIcon(FRow.StateIndex, Mark));
    if (Mark != TFindingMark::None) {
      const QString Problems = ProblemsText(FRow);
      setStatusTip(0, Problems);
      setData(0, Qt::AccessibleDescriptionRole, Problems);
    }
    for (int I = 0; I < static_cast<int>(FRow.SubItems.size()); ++I) setText(I + 1, Q(FRow.SubItem(I)));
    setTextAlignment(1 + siCalculatedSize, Qt::AlignRight | Qt::AlignVCenter);
    setTextAlignment(1 + siPhysicalSize, Qt::AlignRight | Qt::AlignVCenter);
  }
  const TResultRow& Row() const { return FRow; }

 private:
  TResultRow FRow;
};

const TResultRow& RowOf(const QTreeWidgetItem* Item) { return static_cast<const TFileItem*>(Item)->Row(); }

// Rows of a list whose texts wrap: the tree view sizes a row as if its text had all the width it
// wants, so the texts are measured at their column's width here, and the rows are measured again
// when that width changes.
class TWrappingDelegate : public QStyledItemDelegate {
 public:
  explicit TWrappingDelegate(QTreeWidget* List) : QStyledItemDelegate(List), FList(List) {
    List->setWordWrap(true);
    List->setUniformRowHeights(false);
    List->setTextElideMode(Qt::ElideNone);
    List->setItemDelegate(this);
    connect(List->header(), &QHeaderView::sectionResized, this, [List](int Column, int Old, int New) {
      if (Column == 0 && Old != New)
        QMetaObject::invokeMethod(
            List, [List] { List->doItemsLayout(); }, Qt::QueuedConnection);
    });
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem Sized = Option;
    Sized.rect.setSize(QSize(FList->columnWidth(Index.column()), std::max(1, Option.rect.height())));
    return QStyledItemDelegate::sizeHint(Sized, Index);
  }

 private:
  QTreeWidget* FList;
};

QFrame* Panel(const char* Name, QWidget* Parent, int Border) {
  auto* P = new QFrame(Parent);
  P->setObjectName(QLatin1String(Name));
  P->setFrameStyle(QFrame::NoFrame);
  auto* L = new QVBoxLayout(P);
  L->setContentsMargins(Border, Border, Border, Border);
  L->setSpacing(0);
  return P;
}

QLabel* DetailLabel(const char* Name, QWidget* Parent, int LineHeight) {
  auto* L = new QLabel(Parent);
  L->setObjectName(QLatin1String(Name));
  L->setTextFormat(Qt::PlainText);
  L->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A long finding must not push the fixed-width details panel wider: it wraps into the space
  // below instead.
  L->setWordWrap(true);
  L->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  L->setMinimumHeight(LineHeight);
  return L;
}

QPushButton* Button(const char* Name, QWidget* Parent) {
  auto* B = new QPushButton(Parent);
  B->setObjectName(QLatin1String(Name));
  B->setMinimumSize(kButtonWidth, kButtonHeight);
  B->setAutoDefault(false);
  return B;
}

// A list in report view: headers hidden, single selection, read-only; the first column takes
// the list's width, every further column is a real column of width 0 holding one sub-item.
QTreeWidget* ReportList(const char* Name, QWidget* Parent, const char* const* Columns, int Count) {
  auto* L = new QTreeWidget(Parent);
  L->setObjectName(QLatin1String(Name));
  L->setColumnCount(Count);
  QStringList Labels;
  for (int I = 0; I < Count; ++I) Labels << QLatin1String(Columns[I]);
  L->setHeaderLabels(Labels);
  L->setHeaderHidden(true);
  L->setRootIsDecorated(false);
  L->setUniformRowHeights(true);
  L->setSelectionMode(QAbstractItemView::SingleSelection);
  L->setSelectionBehavior(QAbstractItemView::SelectRows);
  L->setEditTriggers(QAbstractItemView::NoEditTriggers);
  L->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  L->setIconSize(QSize(16, 16));
  QHeaderView* H = L->header();
  H->setMinimumSectionSize(0);
  H->setStretchLastSection(false);
  H->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int I = 1; I < Count; ++I) {
    H->setSectionResizeMode(I, QHeaderView::Fixed);
    H->resizeSection(I, 0);
  }
  return L;
}

}  // namespace

Tfrm_Main::Tfrm_Main(QWidget* Parent) : QWidget(Parent), FRun(*this, 1) {
  setObjectName(QStringLiteral("frm_Main"));
  setWindowTitle(QLatin1String(kWindowCaption));
  setWindowIcon(ProgramIcon());
  FOpener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  FDirectoryDialog = [](QWidget* Owner, const QString& Preset) -> std::optional<QString> {
    const QString Dir = QFileDialog::getExistingDirectory(Owner, QString(), Preset);
    if (Dir.isEmpty()) return std::nullopt;
    return Dir;
  };
  FMessageBox = [](QWidget* Owner, const QString& Text) {
    QMessageBox::information(Owner, QLatin1String(kWindowCaption), Text);
  };
  FSaveDialog = [](QWidget* Owner, const QString& Directory) -> std::optional<QString> {
    const QString TextFiles = QStringLiteral("Text file (*.txt)");
    QFileDialog Dialog(Owner);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setDirectory(Directory);
    Dialog.setNameFilters({TextFiles, QStringLiteral("Any file (*)")});
    Dialog.selectNameFilter(TextFiles);
    // A name typed without an extension gets ".txt"; replacing a file asks first.
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Dialog.selectedFiles().constFirst();
  };
  CreateControls();
  SetTabOrder();

  // What the window does when it is created.
  ResetDetailCaptions();
  ApplyTexts();
  btn_Execute->setEnabled(!ed_Directory->text().isEmpty());
  FHintTimer.setSingleShot(true);
  FHintTimer.setInterval(0);
  connect(&FHintTimer, &QTimer::timeout, this, [this] { TrackHint(); });
  qApp->installEventFilter(this);
  QuitRequested = false;
  ed_Directory->setFocus();
}

Tfrm_Main::~Tfrm_Main() {
  qApp->removeEventFilter(this);
  if (FBusy) QApplication::restoreOverrideCursor();
}

void Tfrm_Main::CreateControls() {
  resize(kClientWidth, kClientHeight);
  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  Root->setSpacing(0);

  // Top: the directory with Browse and Execute, the two choices, Save and About. Buttons and
  // choices keep their place at the right edge; the edit takes the change in width.
  pnl_Top = new QFrame(this);
  pnl_Top->setObjectName(QStringLiteral("pnl_Top"));
  pnl_Top->setMinimumHeight(kTopHeight);
  auto* Top = new QHBoxLayout(pnl_Top);
  Top->setContentsMargins(5, 0, 4, 0);
  Top->setSpacing(0);
  // The directory, and below its edit the choice that goes with it into the next run.
  auto* DirLines = new QGridLayout;
  DirLines->setHorizontalSpacing(6);
  DirLines->setVerticalSpacing(8);
  lbl_Directory = new QLabel(pnl_Top);
  lbl_Directory->setObjectName(QStringLiteral("lbl_Directory"));
  ed_Directory = new QLineEdit(pnl_Top);
  ed_Directory->setObjectName(QStringLiteral("ed_Directory"));
  ed_Directory->setMinimumWidth(120);
  lbl_Directory->setBuddy(ed_Directory);
  cb_MusicCrc = new QCheckBox(pnl_Top);
  cb_MusicCrc->setObjectName(QStringLiteral("cb_MusicCrc"));
  DirLines->addWidget(lbl_Directory, 0, 0);
  DirLines->addWidget(ed_Directory, 0, 1);
  // Under the label too: beside the choices and buttons the edit is narrower than this caption.
  DirLines->addWidget(cb_MusicCrc, 1, 0, 1, 2, Qt::AlignLeft);
  DirLines->setColumnStretch(1, 1);
  auto* DirColumn = new QVBoxLayout;
  DirColumn->setContentsMargins(0, 5, 0, 0);
  DirColumn->addLayout(DirLines);
  DirColumn->addStretch();
  Top->addLayout(DirColumn, 1);
  Top->addSpacing(9);

  btn_Browse = Button("btn_Browse", pnl_Top);
  btn_Execute = Button("btn_Execute", pnl_Top);
  btn_Execute->setEnabled(false);
  auto* RunButtons = new QVBoxLayout;
  RunButtons->setContentsMargins(0, 5, 0, 1);
  RunButtons->setSpacing(10);
  RunButtons->addWidget(btn_Browse);
  RunButtons->addWidget(btn_Execute);
  RunButtons->addStretch();
  Top->addLayout(RunButtons);
  Top->addSpacing(15);

  auto RadioGroup = [this](const char* Name, int Width, int Items, QButtonGroup*& Group) {
    auto* Box = new QGroupBox(pnl_Top);
    Box->setObjectName(QLatin1String(Name));
    Box->setMinimumSize(Width, kTopHeight);
    auto* L = new QVBoxLayout(Box);
    L->setContentsMargins(8, 2, 4, 2);
    L->setSpacing(0);
    Group = new QButtonGroup(Box);
    for (int I = 0; I < Items; ++I) {
      auto* R = new QRadioButton(Box);
      R->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(Name)).arg(I));
      L->addWidget(R);
      Group->addButton(R, I);
    }
    Box->setEnabled(false);
    return Box;
  };
  rg_Sort = RadioGroup("rg_Sort", 81, 2, FSortGroup);
  FSortGroup->button(static_cast<int>(TSortOrder::ByName))->setChecked(true);
  Top->addWidget(rg_Sort);
  Top->addSpacing(14);
  rg_Unit = RadioGroup("rg_Unit", 101, 3, FUnitGroup);
  FUnitGroup->button(static_cast<int>(TDisplayUnit::Time))->setChecked(true);
  Top->addWidget(rg_Unit);
  Top->addSpacing(12);

  btn_Save = Button("btn_Save", pnl_Top);
  btn_Save->setEnabled(false);
  btn_SaveFindings = Button("btn_SaveFindings", pnl_Top);
  btn_SaveFindings->setEnabled(false);
  // Its caption is longer than the others': the button keeps the width the caption needs.
  btn_SaveFindings->setMinimumWidth(0);
  btn_About = Button("btn_About", pnl_Top);
  auto* FileButtons = new QGridLayout;
  FileButtons->setContentsMargins(0, 5, 0, 1);
  FileButtons->setHorizontalSpacing(6);
  FileButtons->setVerticalSpacing(10);
  FileButtons->addWidget(btn_Save, 0, 0);
  FileButtons->addWidget(btn_SaveFindings, 0, 1);
  FileButtons->addWidget(btn_About, 1, 0);
  FileButtons->setRowStretch(2, 1);
  Top->addLayout(FileButtons);
  Root->addWidget(pnl_Top);

  // Middle: the files list takes the remaining width and height, the details panel keeps its
  // width at the right.
  pnl_MiddleBorder = Panel("pnl_MiddleBorder", this, 3);
  gb_Files = new QGroupBox(pnl_MiddleBorder);
  gb_Files->setObjectName(QStringLiteral("gb_Files"));
  pnl_MiddleBorder->layout()->addWidget(gb_Files);
  auto* Files = new QHBoxLayout(gb_Files);
  Files->setContentsMargins(2, 2, 2, 2);
  Files->setSpacing(0);

  pnl_FileDetails = new QFrame(gb_Files);
  pnl_FileDetails->setObjectName(QStringLiteral("pnl_FileDetails"));
  pnl_FileDetails->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnl_FileDetails->setFixedWidth(kDetailsWidth);
  auto* Details = new QVBoxLayout(pnl_FileDetails);
  Details->setContentsMargins(4, 4, 4, 4);
  Details->setSpacing(0);

  pnl_FileFullName = new QFrame(pnl_FileDetails);
  pnl_FileFullName->setObjectName(QStringLiteral("pnl_FileFullName"));
  pnl_FileFullName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnl_FileFullName->setMinimumHeight(kFileNameHeight);
  auto* FullName = new QVBoxLayout(pnl_FileFullName);
  FullName->setContentsMargins(9, 2, 9, 2);
  lbl_FileFullName = new QLabel(pnl_FileFullName);
  lbl_FileFullName->setObjectName(QStringLiteral("lbl_FileFullName"));
  lbl_FileFullName->setTextFormat(Qt::PlainText);
  lbl_FileFullName->setWordWrap(true);
  lbl_FileFullName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lbl_FileFullName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbl_FileFullName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FullName->addWidget(lbl_FileFullName);
  Details->addWidget(pnl_FileFullName);

  auto* Below = new QHBoxLayout;
  Below->setSpacing(0);
  auto* Labels = new QVBoxLayout;
  Labels->setContentsMargins(6, 5, 4, 0);
  Labels->setSpacing(0);
  // One line every 25 pixels: date, sizes, difference, ID3v1, Brava tag, last frame, errors.
  lbl_DateTime = DetailLabel("lbl_DateTime", pnl_FileDetails, kDetailLineHeight);
  lbl_CalculatedSize = DetailLabel("lbl_CalculatedSize", pnl_FileDetails, kDetailLineHeight);
  lbl_RealSize = DetailLabel("lbl_RealSize", pnl_FileDetails, kDetailLineHeight);
  lbl_SizeDifference = DetailLabel("lbl_SizeDifference", pnl_FileDetails, kDetailLineHeight);
  lbl_Id3v1 = DetailLabel("lbl_Id3v1", pnl_FileDetails, kDetailLineHeight);
  lbl_BravaTag = DetailLabel("lbl_BravaTag", pnl_FileDetails, kDetailLineHeight);
  lbl_LastFrame = DetailLabel("lbl_LastFrame", pnl_FileDetails, kDetailLineHeight);
  lbl_SynchroErrors = DetailLabel("lbl_SynchroErrors", pnl_FileDetails, kDetailLineHeight);
  for (QLabel* L : {lbl_DateTime, lbl_CalculatedSize, lbl_RealSize, lbl_SizeDifference, lbl_Id3v1,
                    lbl_BravaTag, lbl_LastFrame, lbl_SynchroErrors})
    Labels->addWidget(L);
  Labels->addStretch();
  Below->addLayout(Labels, 1);

  pnl_SynchroBorder = Panel("pnl_SynchroBorder", pnl_FileDetails, 3);
  pnl_SynchroBorder->setFixedWidth(kSynchroWidth);
  gb_SynchroErrors = new QGroupBox(pnl_SynchroBorder);
  gb_SynchroErrors->setObjectName(QStringLiteral("gb_SynchroErrors"));
  pnl_SynchroBorder->layout()->addWidget(gb_SynchroErrors);
  auto* SynchroBox = new QVBoxLayout(gb_SynchroErrors);
  SynchroBox->setContentsMargins(0, 0, 0, 0);
  pnl_InSynchroBorder = new QFrame(gb_SynchroErrors);
  pnl_InSynchroBorder->setObjectName(QStringLiteral("pnl_InSynchroBorder"));
  SynchroBox->addWidget(pnl_InSynchroBorder);
  auto* InSynchro = new QHBoxLayout(pnl_InSynchroBorder);
  InSynchro->setContentsMargins(3, 3, 3, 3);
  InSynchro->setSpacing(9);
  lv_SynchroErrors = ReportList("lv_SynchroErrors", pnl_InSynchroBorder, kSynchroColumns, 4);
  lv_SynchroErrors->setFixedWidth(kSynchroListWidth);
  InSynchro->addWidget(lv_SynchroErrors);
  auto* SynchroLabels = new QVBoxLayout;
  SynchroLabels->setContentsMargins(0, 7, 0, 0);
  SynchroLabels->setSpacing(0);
  lbl_SynchroLast = DetailLabel("lbl_SynchroLast", pnl_InSynchroBorder, kSynchroLineHeight);
  lbl_SynchroExpected = DetailLabel("lbl_SynchroExpected", pnl_InSynchroBorder, kSynchroLineHeight);
  lbl_SynchroFound = DetailLabel("lbl_SynchroFound", pnl_InSynchroBorder, kSynchroLineHeight);
  lbl_SynchroDifference = DetailLabel("lbl_SynchroDifference", pnl_InSynchroBorder, kSynchroLineHeight);
  for (QLabel* L : {lbl_SynchroLast, lbl_SynchroExpected, lbl_SynchroFound, lbl_SynchroDifference})
    SynchroLabels->addWidget(L);
  SynchroLabels->addStretch();
  InSynchro->addLayout(SynchroLabels, 1);
  Below->addWidget(pnl_SynchroBorder);
  Details->addLayout(Below);

  // The selected file's findings, one per line with the picture of its severity, below the
  // other details; the list takes the panel's growth in height, and a long text wraps.
  QFrame* FindingsBorder = Panel("pnl_FindingsBorder", pnl_FileDetails, 3);
  gb_Findings = new QGroupBox(FindingsBorder);
  gb_Findings->setObjectName(QStringLiteral("gb_Findings"));
  FindingsBorder->layout()->addWidget(gb_Findings);
  auto* FindingsBox = new QVBoxLayout(gb_Findings);
  FindingsBox->setContentsMargins(3, 3, 3, 3);
  lv_Findings = ReportList("lv_Findings", gb_Findings, kFindingsColumns, 1);
  new TWrappingDelegate(lv_Findings);
  // Its height is what the panel has left above its minimum: a list's size hint would make the
  // window taller than it opens.
  lv_Findings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  lv_Findings->setMinimumHeight(kFindingsListHeight);
  FindingsBox->addWidget(lv_Findings);
  Details->addWidget(FindingsBorder, 1);

  pnl_FilesBorder = Panel("pnl_FilesBorder", gb_Files, 3);
  lv_Files = ReportList("lv_Files", pnl_FilesBorder, kFilesColumns, 1 + kSubItemCount);
  pnl_FilesBorder->layout()->addWidget(lv_Files);
  Files->addWidget(pnl_FilesBorder, 1);
  Files->addWidget(pnl_FileDetails);
  Root->addWidget(pnl_MiddleBorder, 1);

  // Bottom: the status line, widening with the window, and Quit at the right.
  pnl_Bottom = new QFrame(this);
  pnl_Bottom->setObjectName(QStringLiteral("pnl_Bottom"));
  pnl_Bottom->setMinimumHeight(kBottomHeight);
  auto* Bottom = new QHBoxLayout(pnl_Bottom);
  Bottom->setContentsMargins(2, 2, 3, 2);
  Bottom->setSpacing(8);
  pnl_Status = new QFrame(pnl_Bottom);
  pnl_Status->setObjectName(QStringLiteral("pnl_Status"));
  pnl_Status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* Status = new QVBoxLayout(pnl_Status);
  Status->setContentsMargins(4, 1, 4, 1);
  lbl_Status = new QLabel(pnl_Status);
  lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
  // Paths and hints are shown as they are: "&" is no accelerator here.
  lbl_Status->setTextFormat(Qt::PlainText);
  lbl_Status->setWordWrap(true);
  lbl_Status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lbl_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Status->addWidget(lbl_Status);
  Bottom->addWidget(pnl_Status, 1);
  btn_Quit = Button("btn_Quit", pnl_Bottom);
  Bottom->addWidget(btn_Quit, 0, Qt::AlignVCenter);
  Root->addWidget(pnl_Bottom);

  connect(ed_Directory, &QLineEdit::textChanged, this, &Tfrm_Main::ed_DirectoryChange);
  connect(btn_Browse, &QPushButton::clicked, this, &Tfrm_Main::btn_BrowseClick);
  connect(btn_Execute, &QPushButton::clicked, this, &Tfrm_Main::btn_ExecuteClick);
  connect(btn_Save, &QPushButton::clicked, this, &Tfrm_Main::btn_SaveClick);
  connect(btn_SaveFindings, &QPushButton::clicked, this, &Tfrm_Main::btn_SaveFindingsClick);
  connect(btn_About, &QPushButton::clicked, this, &Tfrm_Main::btn_AboutClick);
  connect(btn_Quit, &QPushButton::clicked, this, &Tfrm_Main::btn_QuitClick);
  connect(FSortGroup, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
    if (Checked) rg_SortClick();
  });
  connect(FUnitGroup, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
    if (Checked) rg_UnitClick();
  });
  connect(lv_Files, &QTreeWidget::itemDoubleClicked, this, [this] { lv_FilesDblClick(); });
  // Every selection change, once per row with its new state.
  auto Selections = [this](QTreeWidget* List, void (Tfrm_Main::*Handler)(QTreeWidgetItem*, bool)) {
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, List, Handler](const QItemSelection& Selected, const QItemSelection& Deselected) {
              if (FQuietSelection) return;
              for (const QModelIndex& I : Deselected.indexes())
                if (I.column() == 0) (this->*Handler)(List->itemFromIndex(I), false);
              for (const QModelIndex& I : Selected.indexes())
                if (I.column() == 0) (this->*Handler)(List->itemFromIndex(I), true);
            });
  };
  Selections(lv_Files, &Tfrm_Main::lv_FilesSelectItem);
  Selections(lv_SynchroErrors, &Tfrm_Main::lv_SynchroErrorsSelectItem);
}

void Tfrm_Main::ApplyTexts() {
  auto Caption = [](QAbstractButton* B, int Msg) {
    B->setText(Message(Msg));
    B->setAccessibleName(PlainCaption(Message(Msg)));
  };
  auto Hint = [](QWidget* W, int Msg) {
    W->setStatusTip(Message(Msg));
    W->setAccessibleDescription(LongHint(Message(Msg)));
  };
  lbl_Directory->setText(Message(msgDirectory));
  ed_Directory->setAccessibleName(PlainCaption(Message(msgDirectory)));
  Hint(ed_Directory, msgDirectoryHint);
  Caption(cb_MusicCrc, msgMusicCrc);
  Hint(cb_MusicCrc, msgMusicCrcHint);
  Caption(btn_Browse, msgBrowse);
  Caption(btn_Execute, msgExecute);
  Hint(btn_Execute, msgExecuteHint);
  rg_Sort->setTitle(Message(msgSort));
  rg_Sort->setAccessibleName(PlainCaption(Message(msgSort)));
  Caption(FSortGroup->button(0), msgSortByName);
  Caption(FSortGroup->button(1), msgSortByDirectory);
  Hint(rg_Sort, msgSortHint);
  rg_Unit->setTitle(Message(msgUnit));
  rg_Unit->setAccessibleName(PlainCaption(Message(msgUnit)));
  Caption(FUnitGroup->button(0), msgDecimal);
  Caption(FUnitGroup->button(1), msgHexadecimal);
  Caption(FUnitGroup->button(2), msgTime);
  Hint(rg_Unit, msgUnitHint);
  Caption(btn_Save, msgSave);
  Hint(btn_Save, msgSaveHint);
  Caption(btn_SaveFindings, msgSaveFindings);
  Hint(btn_SaveFindings, msgSaveFindingsHint);
  Caption(btn_About, msgAbout);
  Caption(btn_Quit, msgClose);
  Hint(btn_Quit, msgCloseHint);
  gb_Files->setTitle(Message(msgFiles));
  lv_Files->setAccessibleName(PlainCaption(Message(msgFiles)));
  Hint(lv_Files, msgFilesHint);
  gb_SynchroErrors->setTitle(Message(msgSynchroErrorsList));
  lv_SynchroErrors->setAccessibleName(PlainCaption(Message(msgSynchroErrorsList)));
  Hint(lv_SynchroErrors, msgSynchroErrorsListHint);
  gb_Findings->setTitle(Message(msgFindings));
  lv_Findings->setAccessibleName(PlainCaption(Message(msgFindings)));
  Hint(lv_Findings, msgFindingsHint);
  Hint(lbl_CalculatedSize, msgCalculatedSizeHint);
  Hint(lbl_RealSize, msgRealSizeHint);
  Hint(lbl_SizeDifference, msgDifferenceHint);
  Hint(lbl_Id3v1, msgId3v1Hint);
  Hint(lbl_LastFrame, msgLastFrameHint);
  Hint(lbl_SynchroLast, msgSynchroLastHint);
  Hint(lbl_SynchroExpected, msgSynchroExpectedHint);
  Hint(lbl_SynchroFound, msgSynchroFoundHint);
  Hint(lbl_SynchroDifference, msgSynchroDifferenceHint);
  lbl_Status->setAccessibleName(QStringLiteral("Status"));
  lbl_FileFullName->setAccessibleName(QStringLiteral("File"));
}

void Tfrm_Main::SetTabOrder() {
  const QList<QWidget*> Order = {ed_Directory,
                                 btn_Browse,
                                 cb_MusicCrc,
                                 btn_Execute,
                                 FSortGroup->button(0),
                                 FSortGroup->button(1),
                                 FUnitGroup->button(0),
                                 FUnitGroup->button(1),
                                 FUnitGroup->button(2),
                                 btn_Save,
                                 btn_SaveFindings,
                                 btn_About,
                                 lv_Files,
                                 lv_SynchroErrors,
                                 lv_Findings,
                                 btn_Quit};
  for (qsizetype I = 1; I < Order.size(); ++I) setTabOrder(Order[I - 1], Order[I]);
}

// --- The run's window operations ---------------------------------------------------------------

std::string Tfrm_Main::DirectoryText() const { return ed_Directory->text().toStdString(); }

void Tfrm_Main::SetControlEnabled(TRunControl Control, bool Enabled) {
  QWidget* W = nullptr;
  switch (Control) {
    case TRunControl::Browse:
      W = btn_Browse;
      break;
    case TRunControl::Save:
      // The findings are saved from the same rows as the report.
      btn_SaveFindings->setEnabled(Enabled);
      W = btn_Save;
      break;
    case TRunControl::Directory:
      // The check box sets what the next run does, as the directory does.
      cb_MusicCrc->setEnabled(Enabled);
      W = ed_Directory;
      break;
    case TRunControl::DirectoryLabel:
      W = lbl_Directory;
      break;
    case TRunControl::Unit:
      W = rg_Unit;
      break;
    case TRunControl::Sort:
      W = rg_Sort;
      break;
  }
  W->setEnabled(Enabled);
}

void Tfrm_Main::SetExecuteCaption(const std::string& Caption) {
  btn_Execute->setText(Q(Caption));
  btn_Execute->setAccessibleName(PlainCaption(Q(Caption)));
}

void Tfrm_Main::SetStatusText(const std::string& Text) { lbl_Status->setText(Q(Text)); }

void Tfrm_Main::ResetDetailCaptions() {
  lbl_DateTime->setText(Message(msgFileDate));
  lbl_CalculatedSize->setText(Message(msgCalculatedSize));
  lbl_RealSize->setText(Message(msgRealSize));
  lbl_SizeDifference->setText(Message(msgDifference));
  lbl_Id3v1->setText(Message(msgId3v1Caption));
  lbl_BravaTag->setText(Message(msgBravaTagCaption));
  lbl_LastFrame->setText(Message(msgLastFrameCaption));
  lbl_SynchroErrors->setText(Message(msgSynchroErrors));
  lbl_SynchroLast->setText(Message(msgSynchroLast));
  lbl_SynchroExpected->setText(Message(msgSynchroExpected));
  lbl_SynchroFound->setText(Message(msgSynchroFound));
  lbl_SynchroDifference->setText(Message(msgSynchroDifference));
}

void Tfrm_Main::ClearFiles() {
  lv_Findings->clear();
  lv_Files->clear();
}

void Tfrm_Main::AddFileRow(TResultRow Row) {
  auto* Item = new TFileItem(std::move(Row));
  if (!FSorted) {
    lv_Files->addTopLevelItem(Item);
    return;
  }
  // A sorted list keeps its order: the row goes after every row that does not sort after it.
  const TSortOrder Order = static_cast<TSortOrder>(SortItem());
  int Low = 0;
  int High = lv_Files->topLevelItemCount();
  while (Low < High) {
    const int Mid = (Low + High) / 2;
    if (lv_FilesCompare(Item->Row(), RowOf(lv_Files->topLevelItem(Mid)), Order) < 0)
      High = Mid;
    else
      Low = Mid + 1;
  }
  lv_Files->insertTopLevelItem(Low, Item);
}

int Tfrm_Main::FileRowCount() const { return lv_Files->topLevelItemCount(); }

void Tfrm_Main::SetFilesSorted(bool Sorted) {
  FSorted = Sorted;
  if (Sorted) SortFiles();
}

// Sorts with the list's comparison; rows with equal keys keep their order. The selected and the
// current row stay what they were, without showing their details again.
void Tfrm_Main::SortFiles() {
  QTreeWidgetItem* Current = lv_Files->currentItem();
  const QList<QTreeWidgetItem*> Selected = lv_Files->selectedItems();
  FQuietSelection = true;
  QList<QTreeWidgetItem*> Items = lv_Files->invisibleRootItem()->takeChildren();
  const TSortOrder Order = static_cast<TSortOrder>(SortItem());
  std::stable_sort(Items.begin(), Items.end(), [Order](const QTreeWidgetItem* A, const QTreeWidgetItem* B) {
    return lv_FilesCompare(RowOf(A), RowOf(B), Order) < 0;
  });
  lv_Files->addTopLevelItems(Items);
  if (Current) lv_Files->setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* Item : Selected) Item->setSelected(true);
  FQuietSelection = false;
  if (Current) lv_Files->scrollToItem(Current);
}

void Tfrm_Main::ClearSynchroErrors() { lv_SynchroErrors->clear(); }

// The status line names the file under test, and it is all that changes between two files:
// painting it alone, at most every few milliseconds, keeps the run from spending its time on
// paint (the whole window costs about a hundred times as much).
void Tfrm_Main::Repaint() {
  if (FPaintClock.isValid() && FPaintClock.elapsed() < kPumpIntervalMs) return;
  FPaintClock.start();
  lbl_Status->repaint();
}

void Tfrm_Main::FocusFiles() { lv_Files->setFocus(Qt::OtherFocusReason); }

void Tfrm_Main::SetBusyCursor(bool Busy) {
  if (Busy == FBusy) return;
  FBusy = Busy;
  if (Busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void Tfrm_Main::ShowMessage(const std::string& Text) { FMessageBox(this, Q(Text)); }

void Tfrm_Main::ProcessMessages() {
  if (++FPumpCalls < kCallsPerClockRead && FPumpClock.isValid()) return;
  FPumpCalls = 0;
  if (FPumpClock.isValid() && FPumpClock.elapsed() < kPumpIntervalMs) return;
  FPumping = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  FPumping = false;
  FPumpClock.start();
}

void Tfrm_Main::Close() { close(); }

// --- Handlers ----------------------------------------------------------------------------------

// Every slot runs its handler here: an error is shown, never passed into the event loop.
void Tfrm_Main::Guarded(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& Error) {
    FMessageBox(this, QString::fromLocal8Bit(Error.what()));
  } catch (...) {
    FMessageBox(this, QStringLiteral("Unexpected error"));
  }
}

void Tfrm_Main::btn_ExecuteClick() {
  Guarded([this] {
    FPumpClock.invalidate();
    FPaintClock.invalidate();
    // The window's runs always gather the findings; the music CRC only when asked, as it reads
    // every audio byte.
    if (!FRun.Running()) FRun.SetFindingOptions({.Enabled = true, .MusicCrc = cb_MusicCrc->isChecked()});
    FRun.btn_ExecuteClick();
  });
  // The pointer may have moved on while the run kept the hints out.
  if (FHintPending && !FRun.Running()) FHintTimer.start();
}

void Tfrm_Main::btn_QuitClick() {
  Guarded([this] { FRun.btn_QuitClick(); });
}

void Tfrm_Main::closeEvent(QCloseEvent* Event) {
  bool CanClose = true;
  Guarded([this, &CanClose] { FRun.FormCloseQuery(CanClose); });
  if (CanClose)
    Event->accept();
  else
    Event->ignore();
}

void Tfrm_Main::btn_BrowseClick() {
  Guarded([this] {
    const std::optional<QString> Chosen = FDirectoryDialog(this, ed_Directory->text());
    if (Chosen) ed_Directory->setText(*Chosen);
  });
}

std::vector<TResultRow> Tfrm_Main::RowsOnScreen() const {
  std::vector<TResultRow> Rows;
  Rows.reserve(static_cast<std::size_t>(lv_Files->topLevelItemCount()));
  for (int I = 0; I < lv_Files->topLevelItemCount(); ++I) Rows.push_back(RowOf(lv_Files->topLevelItem(I)));
  return Rows;
}

// Writes the rows in their order on screen; a failed save leaves an existing file as it was and
// says why.
void Tfrm_Main::btn_SaveClick() {
  Guarded([this] {
    const std::optional<QString> File = FSaveDialog(this, ed_Directory->text());
    if (!File) return;
    SaveReport(QFile::encodeName(*File).toStdString(), RowsOnScreen());
  });
}

// The errors and warnings of the rows in their order on screen, as the checker lists them; saved
// like the report.
void Tfrm_Main::btn_SaveFindingsClick() {
  Guarded([this] {
    const std::optional<QString> File = FSaveDialog(this, ed_Directory->text());
    if (!File) return;
    SaveFindings(QFile::encodeName(*File).toStdString(), RowsOnScreen(), false);
  });
}

void Tfrm_Main::btn_AboutClick() {
  Guarded([this] {
    if (FAbout) FAbout->exec();
  });
}

void Tfrm_Main::ed_DirectoryChange() { btn_Execute->setEnabled(!ed_Directory->text().isEmpty()); }

int Tfrm_Main::SortItem() const { return std::max(0, FSortGroup->checkedId()); }

int Tfrm_Main::UnitItem() const { return std::max(0, FUnitGroup->checkedId()); }

void Tfrm_Main::rg_SortClick() {
  Guarded([this] { SortFiles(); });
}

void Tfrm_Main::rg_UnitClick() {
  Guarded([this] {
    const QList<QTreeWidgetItem*> Selected = lv_Files->selectedItems();
    if (!Selected.isEmpty()) lv_FilesSelectItem(Selected.front(), true);
  });
}

void Tfrm_Main::lv_FilesSelectItem(QTreeWidgetItem* Item, bool Selected) {
  if (!Item) return;
  // The findings are the selected row's alone; the other details stay until the next row.
  if (!Selected) {
    Guarded([this] { lv_Findings->clear(); });
    return;
  }
  Guarded([this, Item] {
    const TResultRow& Row = RowOf(Item);
    const TSizeLabels Sizes = SizeLabels(Row, static_cast<TDisplayUnit>(UnitItem()));
    lbl_CalculatedSize->setText(Q(Sizes.CalculatedSize));
    lbl_RealSize->setText(Q(Sizes.RealSize));
    lbl_SizeDifference->setText(Q(Sizes.Difference));
    lbl_Id3v1->setText(Q(Row.SubItem(siId3v1)));
    lbl_LastFrame->setText(Q(Row.SubItem(siLastFrame)));
    const std::string Synchro = SynchroErrorsLabel(Row);
    lbl_SynchroErrors->setText(Q(Synchro));
    gb_SynchroErrors->setEnabled(!Synchro.empty());
    lv_SynchroErrors->setEnabled(!Synchro.empty());
    lv_SynchroErrors->clear();
    QList<QTreeWidgetItem*> Errors;
    for (const TSyncErrorRow& E : ParseSyncErrorList(Row.SubItem(siSynchroList)))
      Errors << new QTreeWidgetItem(QStringList{Q(E.Caption), Q(E.Last), Q(E.Expected), Q(E.Found)});
    lv_SynchroErrors->addTopLevelItems(Errors);
    lbl_FileFullName->setText(Q(FileFullName(Row)));
    lbl_DateTime->setText(Q(Row.SubItem(siFileDate)));
    lbl_BravaTag->setText(Q(Row.SubItem(siBravaTag)));
    ShowFindings(Row);
  });
}

void Tfrm_Main::ShowFindings(const TResultRow& Row) {
  lv_Findings->clear();
  QList<QTreeWidgetItem*> Items;
  for (const TFinding& F : Row.Findings) {
    auto* Item = new QTreeWidgetItem(QStringList{Q(FindingText(F))});
    Item->setIcon(0, CachedSeverityIcon(F.Severity));
    // The picture says the severity on screen; assistive technology reads it as a word.
    Item->setData(0, Qt::AccessibleDescriptionRole, QLatin1String(SeverityName(F.Severity)));
    Items << Item;
  }
  lv_Findings->addTopLevelItems(Items);
}

void Tfrm_Main::lv_SynchroErrorsSelectItem(QTreeWidgetItem* Item, bool Selected) {
  if (!Selected || !Item) return;
  Guarded([this, Item] {
    const TSyncErrorRow Error{Item->text(0).toStdString(), Item->text(1).toStdString(),
                              Item->text(2).toStdString(), Item->text(3).toStdString()};
    const TSyncErrorLabels L = SyncErrorLabels(Error);
    lbl_SynchroLast->setText(Q(L.Last));
    lbl_SynchroExpected->setText(Q(L.Expected));
    lbl_SynchroFound->setText(Q(L.Found));
    lbl_SynchroDifference->setText(Q(L.Difference));
  });
}

void Tfrm_Main::lv_SynchroErrorsExit() {
  for (QLabel* L : {lbl_SynchroLast, lbl_SynchroExpected, lbl_SynchroFound, lbl_SynchroDifference})
    L->clear();
}

// A list that gets the focus without a current row selects its first row, which shows its
// details at once.
void Tfrm_Main::ListViewEnter(QTreeWidget* List) {
  if (List->currentItem() || List->topLevelItemCount() == 0) return;
  QTreeWidgetItem* First = List->topLevelItem(0);
  List->setCurrentItem(First, 0, QItemSelectionModel::NoUpdate);
  List->setCurrentItem(First, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString Tfrm_Main::RowPath(const QTreeWidgetItem* Item) const {
  return QFile::decodeName(QByteArray::fromStdString(DirectoryText() + "/" + FileFullName(RowOf(Item))));
}

void Tfrm_Main::lv_FilesDblClick() {
  Guarded([this] { OpenSelectedFile(); });
}

void Tfrm_Main::lv_FilesKeyDown(int Key) {
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) lv_FilesDblClick();
}

// Hands the selected row's file to the desktop's player as one path, never through a shell.
void Tfrm_Main::OpenSelectedFile() {
  const QList<QTreeWidgetItem*> Selected = lv_Files->selectedItems();
  if (Selected.isEmpty()) return;
  const QString Path = RowPath(Selected.front());
  if (FOpener(QUrl::fromLocalFile(Path))) return;
  const QFileInfo Info(Path);
  const QString Why = !Info.exists()       ? QStringLiteral("No such file or directory")
                      : !Info.isReadable() ? QStringLiteral("Permission denied")
                                           : QStringLiteral("No application is associated with this file");
  FMessageBox(this, QStringLiteral("%1: %2").arg(Why, Path));
}

// --- Hints in the status line ------------------------------------------------------------------

void Tfrm_Main::DisplayHint(const QString& Hint) { lbl_Status->setText(LongHint(Hint)); }

// The hint of the control under the pointer, or of its nearest enclosing control that has one,
// reaches the status line when it changes, once the window is idle: not while a run pumps
// events, unless a modal box runs its own loop inside that pump.
void Tfrm_Main::TrackHint() {
  if (FPumping && !QApplication::activeModalWidget()) {
    FHintPending = true;
    return;
  }
  FHintPending = false;
  if (!underMouse()) return;
  QWidget* Under = this;
  for (bool Deeper = true; Deeper;) {
    Deeper = false;
    for (QObject* Child : Under->children()) {
      auto* W = qobject_cast<QWidget*>(Child);
      if (W && !W->isWindow() && W->isVisible() && W->underMouse()) {
        Under = W;
        Deeper = true;
        break;
      }
    }
  }
  QString Hint;
  // A marked row of the files list says what its mark stands for.
  if (Under == lv_Files->viewport())
    if (const QTreeWidgetItem* Row = lv_Files->itemAt(FFilesPointer)) Hint = Row->statusTip(0);
  for (QWidget* W = Hint.isEmpty() ? Under : nullptr; W; W = W->isWindow() ? nullptr : W->parentWidget())
    if (!W->statusTip().isEmpty()) {
      Hint = W->statusTip();
      break;
    }
  if (LongHint(Hint) == LongHint(FHint)) return;
  FHint = Hint;
  DisplayHint(Hint);
}

bool Tfrm_Main::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
      if (auto* W = qobject_cast<QWidget*>(Watched); W && W->window() == this) FHintTimer.start();
      break;
    case QEvent::MouseMove:
      if (Watched == lv_Files->viewport()) {
        FFilesPointer = static_cast<QMouseEvent*>(Event)->position().toPoint();
        FHintTimer.start();
      }
      break;
    case QEvent::ToolTip:
      // Hints go to the status line only, never into a pop-up.
      if (auto* W = qobject_cast<QWidget*>(Watched); W && W->window() == this) return true;
      break;
    case QEvent::FocusIn:
      if (Watched == lv_Files || Watched == lv_SynchroErrors)
        Guarded([this, Watched] { ListViewEnter(static_cast<QTreeWidget*>(Watched)); });
      break;
    case QEvent::FocusOut:
      if (Watched == lv_SynchroErrors) lv_SynchroErrorsExit();
      break;
    case QEvent::KeyPress:
      if (Watched == lv_Files) lv_FilesKeyDown(static_cast<QKeyEvent*>(Event)->key());
      break;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace velorin

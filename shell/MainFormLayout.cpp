// The main window's form: its controls, where they sit and how they grow, their captions and
// hints, the tab order and which handler each control calls. What the handlers do is in
// MainForm.cpp.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Captions.h"
#include "Details.h"
#include "FilesList.h"
#include "HintTracker.h"
#include "MainForm.h"
#include "ResultRow.h"
#include "SortOrder.h"

namespace velorin {

namespace {

// Geometry in pixels at 96 dpi; Qt scales it with the screen, and the layouts let controls grow
// with a larger font.
// Wide enough for the top row at its natural size and for the files list's first columns.
constexpr int kClientWidth = 960;
// Tall enough for the choices at the top and several lines of findings below the details.
constexpr int kClientHeight = 560;
constexpr int kTopHeight = 66;
constexpr int kBottomHeight = 34;
// Lines the status text has room for: the files list's hint wraps once, and its legend follows.
constexpr int kStatusLines = 3;
// Around the status text: the bottom bar's margins, the sunken frame and the panel's margins.
constexpr int kStatusMargins = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kDetailsWidth = 481;
constexpr int kFileNameHeight = 52;
constexpr int kSynchroWidth = 287;
constexpr int kSynchroListWidth = 68;
constexpr int kDetailLineHeight = 21;
constexpr int kSynchroLineHeight = 30;
// The findings list shows at least this many lines (one, so the window fits a small screen); it
// takes whatever height the window has beyond its minimum.
constexpr int kFindingsListLines = 1;

// Files list: the caption column, then one column per sub-item of the result row.
const char* const kFilesColumns[] = {"File",
                                     "Calculated size",
                                     "Physical size",
                                     "Id3v1",
                                     "Last frame",
                                     "Synchro errors",
                                     "Synchro List",
                                     "Directory",
                                     "FileDate",
                                     "BravaTag",
                                     "Calculated size",
                                     "Folder",
                                     "Size",
                                     "Time",
                                     "Format",
                                     "Problem"};
static_assert(std::size(kFilesColumns) == kFilesColumnCount);

// The files list's columns the user sees, their captions and widths; the sub-items' columns stay
// hidden.
struct TShownColumn {
  int Column;
  int Caption;
  int Width;
};
constexpr TShownColumn kShownColumns[] = {{fcName, msgColName, 200},    {fcFolder, msgColFolder, 140},
                                          {fcSize, msgColSize, 70},     {fcTime, msgColTime, 60},
                                          {fcFormat, msgColFormat, 56}, {fcProblem, msgColProblem, 240}};
const char* const kSynchroColumns[] = {"Synchro errors", "Last", "Expected", "Found"};
const char* const kFindingsColumns[] = {"Findings"};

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

// Wide enough for the widest time the list can show beside a vertical scroll bar, in the list's
// own font, and never narrower than the layout's minimum.
int SynchroListWidth(const QTreeWidget* List) {
  const QStyle* Style = List->style();
  // An entry as the list's items are drawn: its text with the style's margins.
  QStyleOptionViewItem Item;
  Item.initFrom(List);
  Item.font = List->font();
  Item.features = QStyleOptionViewItem::HasDisplay;
  int Widest = 0;
  for (const std::string& Caption : SyncErrorCaptionSamples()) {
    Item.text = Q(Caption);
    Widest = std::max(Widest, Style->sizeFromContents(QStyle::CT_ItemViewItem, &Item, QSize(), List).width());
  }
  const int Width =
      Widest + Style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List) + 2 * List->frameWidth();
  return std::max(kSynchroListWidth, Width);
}

// The files list shows its header: the columns sort by a click, widen by a drag and are chosen in
// the header's menu; it scrolls sideways when they are wider than it.
void SetUpFilesColumns(QTreeWidget* List) {
  List->setHeaderHidden(false);
  List->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QHeaderView* H = List->header();
  for (int I = 1; I <= kSubItemCount; ++I) H->setSectionHidden(I, true);
  H->setMinimumSectionSize(24);
  H->setStretchLastSection(true);
  H->setSectionsClickable(true);
  H->setSortIndicatorShown(true);
  H->setSortIndicator(fcName, Qt::AscendingOrder);
  H->setContextMenuPolicy(Qt::CustomContextMenu);
  for (const TShownColumn& C : kShownColumns) {
    H->setSectionResizeMode(C.Column, QHeaderView::Interactive);
    H->resizeSection(C.Column, C.Width);
  }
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

// A titled group of Items choices, one button group whose ids are the choices' indexes; off
// until a run has rows to sort or show.
QGroupBox* RadioGroup(const char* Name, QWidget* Parent, int Width, int Items, QButtonGroup*& Group) {
  auto* Box = new QGroupBox(Parent);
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
}

}  // namespace

// From top to bottom: the directory and the choices, the files with the selected one's details,
// the status line.
void Tfrm_Main::CreateControls() {
  resize(kClientWidth, kClientHeight);
  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  Root->setSpacing(0);
  Root->addWidget(CreateTop());
  Root->addWidget(CreateMiddle(), 1);
  Root->addWidget(CreateBottom());
}

// Top: the directory with Browse and Execute, the two choices, Save and About. Buttons and
// choices keep their place at the right edge; the edit takes the change in width.
QWidget* Tfrm_Main::CreateTop() {
  pnl_Top = new QFrame(this);
  pnl_Top->setObjectName(QStringLiteral("pnl_Top"));
  pnl_Top->setMinimumHeight(kTopHeight);
  auto* Top = new QHBoxLayout(pnl_Top);
  Top->setContentsMargins(5, 0, 4, 0);
  Top->setSpacing(0);
  // The directory, and below its edit the choice that goes with it into the next run.
  auto* DirLines = new QGridLayout;
  DirLines->setHorizontalSpacing(6);
  // Four lines in the height of the Sort and Unit boxes beside them.
  DirLines->setVerticalSpacing(2);
  lbl_Directory = new QLabel(pnl_Top);
  lbl_Directory->setObjectName(QStringLiteral("lbl_Directory"));
  ed_Directory = new QLineEdit(pnl_Top);
  ed_Directory->setObjectName(QStringLiteral("ed_Directory"));
  ed_Directory->setMinimumWidth(120);
  lbl_Directory->setBuddy(ed_Directory);
  cb_MusicCrc = new QCheckBox(pnl_Top);
  cb_MusicCrc->setObjectName(QStringLiteral("cb_MusicCrc"));
  cb_Deep = new QCheckBox(pnl_Top);
  cb_Deep->setObjectName(QStringLiteral("cb_Deep"));
  DirLines->addWidget(lbl_Directory, 0, 0);
  DirLines->addWidget(ed_Directory, 0, 1);
  // Under the label too: beside the choices and buttons the edit is narrower than this caption.
  DirLines->addWidget(cb_MusicCrc, 1, 0, 1, 2, Qt::AlignLeft);
  DirLines->addWidget(cb_Deep, 2, 0, 1, 2, Qt::AlignLeft);
  DirLines->setColumnStretch(1, 1);
  auto* DirColumn = new QVBoxLayout;
  DirColumn->setContentsMargins(0, 2, 0, 0);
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

  rg_Sort = RadioGroup("rg_Sort", pnl_Top, 81, 3, FSortGroup);
  FSortGroup->button(static_cast<int>(TSortOrder::ByName))->setChecked(true);
  Top->addWidget(rg_Sort);
  Top->addSpacing(14);
  rg_Unit = RadioGroup("rg_Unit", pnl_Top, 101, 3, FUnitGroup);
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
  // One above the other, as wide as the widest: beside each other they would keep the top row
  // from fitting a small screen in French or German.
  auto* FileButtons = new QVBoxLayout;
  FileButtons->setContentsMargins(0, 2, 0, 0);
  FileButtons->setSpacing(3);
  FileButtons->addWidget(btn_Save);
  FileButtons->addWidget(btn_SaveFindings);
  FileButtons->addWidget(btn_About);
  FileButtons->addStretch();
  Top->addLayout(FileButtons);
  return pnl_Top;
}

// Middle: the files list takes the remaining width and height, the details panel keeps its
// width at the right.
QWidget* Tfrm_Main::CreateMiddle() {
  pnl_MiddleBorder = Panel("pnl_MiddleBorder", this, 3);
  gb_Files = new QGroupBox(pnl_MiddleBorder);
  gb_Files->setObjectName(QStringLiteral("gb_Files"));
  pnl_MiddleBorder->layout()->addWidget(gb_Files);
  auto* Files = new QHBoxLayout(gb_Files);
  Files->setContentsMargins(2, 2, 2, 2);
  Files->setSpacing(0);
  QWidget* Details = CreateDetails(gb_Files);
  pnl_FilesBorder = Panel("pnl_FilesBorder", gb_Files, 3);
  lv_Files = ReportList("lv_Files", pnl_FilesBorder, kFilesColumns, kFilesColumnCount);
  SetUpFilesColumns(lv_Files);
  // Above the list, the filter and the count of rows it shows.
  ed_Filter = new QLineEdit(pnl_FilesBorder);
  ed_Filter->setObjectName(QStringLiteral("ed_Filter"));
  ed_Filter->setClearButtonEnabled(true);
  ed_Filter->setMinimumWidth(80);
  lbl_Shown = new QLabel(pnl_FilesBorder);
  lbl_Shown->setObjectName(QStringLiteral("lbl_Shown"));
  lbl_Shown->setTextFormat(Qt::PlainText);
  auto* FilterLine = new QHBoxLayout;
  FilterLine->setContentsMargins(0, 0, 0, 0);
  FilterLine->setSpacing(6);
  FilterLine->addWidget(ed_Filter, 1);
  FilterLine->addWidget(lbl_Shown);
  static_cast<QVBoxLayout*>(pnl_FilesBorder->layout())->addLayout(FilterLine);
  // Which rows the list shows, under the filter: beside it, a long caption would widen the window.
  cb_ProblemsOnly = new QCheckBox(pnl_FilesBorder);
  cb_ProblemsOnly->setObjectName(QStringLiteral("cb_ProblemsOnly"));
  cb_ProblemsOnly->setContentsMargins(0, 0, 0, 3);
  pnl_FilesBorder->layout()->addWidget(cb_ProblemsOnly);
  pnl_FilesBorder->layout()->addWidget(lv_Files);
  // Under the list, what the catalogue of audio checksums does in the next run: the list gives
  // the height, which the top row and the status line have none of to spare on a small screen.
  cb_RememberChecksums = new QCheckBox(gb_Files);
  cb_RememberChecksums->setObjectName(QStringLiteral("cb_RememberChecksums"));
  cb_ChangedOnly = new QCheckBox(gb_Files);
  cb_ChangedOnly->setObjectName(QStringLiteral("cb_ChangedOnly"));
  // One above the other: beside each other they would widen the window.
  auto* FilesColumn = new QVBoxLayout;
  FilesColumn->setSpacing(0);
  FilesColumn->addWidget(pnl_FilesBorder, 1);
  for (QCheckBox* Box : {cb_RememberChecksums, cb_ChangedOnly}) Box->setContentsMargins(3, 0, 3, 0);
  // Which files the next run tests: a menu of formats, each checkable.
  btn_Formats = new QToolButton(gb_Files);
  btn_Formats->setObjectName(QStringLiteral("btn_Formats"));
  btn_Formats->setPopupMode(QToolButton::InstantPopup);
  btn_Formats->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* FormatsMenu = new QMenu(btn_Formats);
  FormatsMenu->setObjectName(QStringLiteral("mnu_Formats"));
  for (std::size_t I = 0; I < kFormatCount; ++I) {
    QAction* Format =
        FormatsMenu->addAction(QString::fromLatin1(FormatName(static_cast<TFormat>(I))).toUpper());
    Format->setCheckable(true);
    Format->setData(static_cast<int>(I));
  }
  btn_Formats->setMenu(FormatsMenu);
  auto* NextRun = new QGridLayout;
  NextRun->setContentsMargins(0, 0, 3, 0);
  NextRun->setSpacing(0);
  NextRun->addWidget(cb_RememberChecksums, 0, 0);
  NextRun->addWidget(cb_ChangedOnly, 1, 0);
  // Below them: beside them it would widen the window in French and German.
  NextRun->addWidget(btn_Formats, 2, 0, Qt::AlignLeft);
  NextRun->setColumnStretch(0, 1);
  FilesColumn->addLayout(NextRun);
  Files->addLayout(FilesColumn, 1);
  Files->addWidget(Details);
  return pnl_MiddleBorder;
}

// The selected file's details: its full name on top; below it the detail lines beside the
// synchronisation errors; below those its findings.
QWidget* Tfrm_Main::CreateDetails(QWidget* Parent) {
  pnl_FileDetails = new QFrame(Parent);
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
  // One line every 21 pixels: date, sizes, difference, ID3v1, Brava tag, last frame, errors.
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
  Below->addWidget(CreateSynchroErrors(pnl_FileDetails));
  Details->addLayout(Below);
  Details->addWidget(CreateFindings(pnl_FileDetails), 1);
  return pnl_FileDetails;
}

// The synchronisation errors of the selected file, and the positions of the selected one.
QWidget* Tfrm_Main::CreateSynchroErrors(QWidget* Parent) {
  pnl_SynchroBorder = Panel("pnl_SynchroBorder", Parent, 3);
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
  lv_SynchroErrors->setFixedWidth(SynchroListWidth(lv_SynchroErrors));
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
  return pnl_SynchroBorder;
}

// The selected file's findings, one per line with the picture of its severity, below the other
// details; the list takes the panel's growth in height, and a long text wraps.
QWidget* Tfrm_Main::CreateFindings(QWidget* Parent) {
  QFrame* FindingsBorder = Panel("pnl_FindingsBorder", Parent, 3);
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
  // A line as an item shows it: its text or severity picture, whichever is taller, with the
  // item's margins.
  const int Line =
      std::max(QFontMetrics(lv_Findings->font()).lineSpacing(), lv_Findings->iconSize().height()) + 6;
  lv_Findings->setMinimumHeight(kFindingsListLines * Line + 2 * lv_Findings->frameWidth());
  FindingsBox->addWidget(lv_Findings);
  return FindingsBorder;
}

// Bottom: the status line, widening with the window, and Quit at the right.
QWidget* Tfrm_Main::CreateBottom() {
  pnl_Bottom = new QFrame(this);
  pnl_Bottom->setObjectName(QStringLiteral("pnl_Bottom"));
  pnl_Bottom->setMinimumHeight(
      std::max(kBottomHeight, kStatusLines * QFontMetrics(font()).lineSpacing() + kStatusMargins));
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
  return pnl_Bottom;
}

void Tfrm_Main::ApplyTexts() {
  // A control's caption is the text it shows and the name assistive technology reads (a label is
  // read by its text; an edit or a list shows none); its hint goes to the status line when the
  // pointer is over it and is its description.
  struct TControlText {
    QWidget* Control;
    int Caption;
    int Hint;
  };
  constexpr int kNone = -1;
  const TControlText Texts[] = {
      {lbl_Directory, msgDirectory, kNone},
      {ed_Directory, msgDirectory, msgDirectoryHint},
      {cb_MusicCrc, msgMusicCrc, msgMusicCrcHint},
      {cb_Deep, msgDeep, msgDeepHint},
      {btn_Browse, msgBrowse, kNone},
      {btn_Execute, msgExecute, msgExecuteHint},
      {rg_Sort, msgSort, msgSortHint},
      {FSortGroup->button(0), msgSortByName, kNone},
      {FSortGroup->button(1), msgSortByDirectory, kNone},
      {FSortGroup->button(2), msgSortByProblems, kNone},
      {cb_ProblemsOnly, msgProblemsOnly, msgProblemsOnlyHint},
      {btn_Formats, msgFormats, msgFormatsHint},
      {cb_RememberChecksums, msgRememberChecksums, msgRememberChecksumsHint},
      {cb_ChangedOnly, msgChangedOnly, msgChangedOnlyHint},
      {rg_Unit, msgUnit, msgUnitHint},
      {FUnitGroup->button(0), msgDecimal, kNone},
      {FUnitGroup->button(1), msgHexadecimal, kNone},
      {FUnitGroup->button(2), msgTime, kNone},
      {btn_Save, msgSave, msgSaveHint},
      {btn_SaveFindings, msgSaveFindings, msgSaveFindingsHint},
      {btn_About, msgAbout, kNone},
      {btn_Quit, msgClose, msgCloseHint},
      {gb_Files, msgFiles, kNone},
      // Its hint has the legend below it (after the table).
      {lv_Files, msgFiles, kNone},
      {gb_SynchroErrors, msgSynchroErrorsList, kNone},
      {lv_SynchroErrors, msgSynchroErrorsList, msgSynchroErrorsListHint},
      {gb_Findings, msgFindings, kNone},
      {lv_Findings, msgFindings, msgFindingsHint},
      // The details' labels show values; their captions are the run's (ResetDetailCaptions).
      {lbl_CalculatedSize, kNone, msgCalculatedSizeHint},
      {lbl_RealSize, kNone, msgRealSizeHint},
      {lbl_SizeDifference, kNone, msgDifferenceHint},
      {lbl_Id3v1, kNone, msgId3v1Hint},
      {lbl_LastFrame, kNone, msgLastFrameHint},
      {lbl_SynchroLast, kNone, msgSynchroLastHint},
      {lbl_SynchroExpected, kNone, msgSynchroExpectedHint},
      {lbl_SynchroFound, kNone, msgSynchroFoundHint},
      {lbl_SynchroDifference, kNone, msgSynchroDifferenceHint},
  };
  for (const TControlText& T : Texts) {
    if (T.Caption != kNone) {
      const QString Caption = Message(T.Caption);
      if (auto* Label = qobject_cast<QLabel*>(T.Control)) {
        Label->setText(Caption);
      } else {
        if (auto* Button = qobject_cast<QAbstractButton*>(T.Control))
          Button->setText(Caption);
        else if (auto* Box = qobject_cast<QGroupBox*>(T.Control))
          Box->setTitle(Caption);
        T.Control->setAccessibleName(PlainCaption(Caption));
      }
    }
    if (T.Hint != kNone) {
      T.Control->setStatusTip(Message(T.Hint));
      T.Control->setAccessibleDescription(LongHint(Message(T.Hint)));
    }
  }
  for (const TShownColumn& C : kShownColumns) lv_Files->headerItem()->setText(C.Column, Message(C.Caption));
  lv_Files->header()->setStatusTip(Message(msgColumnsHint));
  ed_Filter->setPlaceholderText(PlainCaption(Message(msgFilterPlaceholder)));
  ed_Filter->setAccessibleName(PlainCaption(Message(msgFilter)));
  ed_Filter->setStatusTip(Message(msgFilterHint));
  ed_Filter->setAccessibleDescription(Message(msgFilterHint));
  // The list's hint, and on a line of its own what its pictures and marks stand for.
  lv_Files->setStatusTip(Message(msgFilesHint) + QLatin1Char('\n') + Message(msgFilesLegend));
  lv_Files->setAccessibleDescription(lv_Files->statusTip());
  // Both labels are read by the text they show (their accessible name); what they are is their
  // description.
  lbl_Status->setAccessibleDescription(QStringLiteral("Status"));
  lbl_FileFullName->setAccessibleDescription(QStringLiteral("File"));
}

// The window opens at its layout's size, or smaller where the screen's free area is smaller (a
// large scale factor on a small screen); the frame is not known before it is shown, so room is
// left for a title bar and borders.
void Tfrm_Main::FitToScreen() {
  const QScreen* Screen = screen();
  if (!Screen) return;
  const int TitleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const int Border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const QSize Room = Screen->availableGeometry().size() - QSize(2 * Border, TitleBar + 2 * Border);
  resize(size().boundedTo(Room).expandedTo(minimumSizeHint()));
}

// Each control calls its handler.
void Tfrm_Main::ConnectHandlers() {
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
  connect(cb_ProblemsOnly, &QCheckBox::toggled, this, &Tfrm_Main::cb_ProblemsOnlyClick);
  // A run tests one format at least: the last one unchecked is checked again.
  connect(btn_Formats->menu(), &QMenu::triggered, this, [this](QAction* Format) {
    if (CheckedFormats().Empty()) Format->setChecked(true);
    ShowFormats();
  });
  // Only a catalogue tells which files changed.
  connect(cb_RememberChecksums, &QCheckBox::toggled, cb_ChangedOnly, &QWidget::setEnabled);
  connect(FUnitGroup, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
    if (Checked) rg_UnitClick();
  });
  // Tab enters a choice at its checked item, as in a native dialog: only that one takes the
  // focus by Tab; the arrow keys move between the items.
  for (QButtonGroup* Group : {FSortGroup, FUnitGroup}) {
    auto TabToChecked = [Group] {
      for (QAbstractButton* B : Group->buttons())
        B->setFocusPolicy(B->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(Group, &QButtonGroup::idToggled, this, TabToChecked);
    TabToChecked();
  }
  connect(lv_Files, &QTreeWidget::itemDoubleClicked, this, [this] { lv_FilesDblClick(); });
  connect(lv_Files->header(), &QHeaderView::sectionClicked, this, &Tfrm_Main::lv_FilesColumnClick);
  connect(lv_Files->header(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { ColumnsMenu()->exec(lv_Files->header()->mapToGlobal(At)); });
  connect(ed_Filter, &QLineEdit::textChanged, this, &Tfrm_Main::ed_FilterChange);
  auto* Find = new QShortcut(QKeySequence::Find, this);
  connect(Find, &QShortcut::activated, this, [this] {
    ed_Filter->setFocus(Qt::ShortcutFocusReason);
    ed_Filter->selectAll();
  });
  lv_Files->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lv_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    QTreeWidgetItem* Item = lv_Files->itemAt(At);
    if (!Item) return;
    lv_Files->setCurrentItem(Item);
    RowMenu(Item)->exec(lv_Files->viewport()->mapToGlobal(At));
  });
  // Escape closes the folder suggestions, else stops a run as Stop does.
  auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(Escape, &QShortcut::activated, this, [this] {
    if (CloseSuggestions()) return;
    if (FRun.Running()) btn_ExecuteClick();
  });
  // Enter in the directory edit starts the check, as Execute does.
  connect(ed_Directory, &QLineEdit::returnPressed, this, [this] {
    if (!FRun.Running() && btn_Execute->isEnabled()) btn_ExecuteClick();
  });
  // The directory edit completes folder names as they are typed.
  auto* Folders = new QFileSystemModel(this);
  Folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  Folders->setRootPath(QString());
  auto* Completer = new QCompleter(Folders, this);
  ed_Directory->setCompleter(Completer);
  // The model reads a folder in the background once asked for it: the suggestions come when the
  // folder being typed in is in, as for the home folder that "~" becomes right after a start.
  connect(Folders, &QFileSystemModel::directoryLoaded, this, [this, Completer](const QString& Path) {
    const QString Text = ed_Directory->text();
    if (FRun.Running() || !ed_Directory->hasFocus() || Text.isEmpty()) return;
    const QString Typed = QDir::cleanPath(Text.left(Text.lastIndexOf(QLatin1Char('/')) + 1));
    if (Typed == QDir::cleanPath(Path) && !Completer->popup()->isVisible()) Completer->complete();
  });
  // Every selection change, once per row with its new state.
  auto Selections = [this](QTreeWidget* List, void (Tfrm_Main::*Handler)(QTreeWidgetItem*, bool)) {
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, List, Handler](const QItemSelection& Selected, const QItemSelection& Deselected) {
              if (FFiles->Rearranging()) return;
              for (const QModelIndex& I : Deselected.indexes())
                if (I.column() == 0) (this->*Handler)(List->itemFromIndex(I), false);
              for (const QModelIndex& I : Selected.indexes())
                if (I.column() == 0) (this->*Handler)(List->itemFromIndex(I), true);
            });
  };
  Selections(lv_Files, &Tfrm_Main::lv_FilesSelectItem);
  Selections(lv_SynchroErrors, &Tfrm_Main::lv_SynchroErrorsSelectItem);
}

// The layout's sizes are minimums. Once the captions are known, a control whose caption needs
// more gets it: a button its size hint, a box what its title and items need, the top and bottom
// bars what their controls need, and the details panel (which keeps its width when the window
// grows) what its group titles need.
void Tfrm_Main::FitCaptions() {
  for (QPushButton* B : findChildren<QPushButton*>())
    B->setMinimumSize(B->minimumSize().expandedTo(B->sizeHint()));
  for (QGroupBox* G : {rg_Sort, rg_Unit})
    G->setMinimumSize(G->minimumSize().expandedTo(G->minimumSizeHint()));
  for (QWidget* Bar : {pnl_Top, pnl_Bottom})
    Bar->setMinimumSize(Bar->minimumSize().expandedTo(Bar->minimumSizeHint()));
  pnl_SynchroBorder->setFixedWidth(std::max(kSynchroWidth, pnl_SynchroBorder->minimumSizeHint().width()));
  pnl_FileDetails->setFixedWidth(std::max(kDetailsWidth, pnl_FileDetails->minimumSizeHint().width()));
}

void Tfrm_Main::SetTabOrder() {
  const QList<QWidget*> Order = {ed_Directory,
                                 btn_Browse,
                                 cb_MusicCrc,
                                 cb_Deep,
                                 btn_Execute,
                                 FSortGroup->button(0),
                                 FSortGroup->button(1),
                                 FSortGroup->button(2),
                                 FUnitGroup->button(0),
                                 FUnitGroup->button(1),
                                 FUnitGroup->button(2),
                                 btn_Save,
                                 btn_SaveFindings,
                                 btn_About,
                                 ed_Filter,
                                 cb_ProblemsOnly,
                                 lv_Files,
                                 cb_RememberChecksums,
                                 cb_ChangedOnly,
                                 btn_Formats,
                                 lv_SynchroErrors,
                                 lv_Findings,
                                 btn_Quit};
  for (qsizetype I = 1; I < Order.size(); ++I) setTabOrder(Order[I - 1], Order[I]);
}

}  // namespace velorin

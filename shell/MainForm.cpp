#include "MainForm.h"

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "Captions.h"
#include "Details.h"
#include "FilesList.h"
#include "FindingText.h"
#include "Globals.h"
#include "HintTracker.h"
#include "ProgramIcon.h"
#include "Report.h"
#include "RunOutcome.h"
#include "SortOrder.h"

namespace velorin {

namespace {

constexpr char kWindowCaption[] = "Velorin";
// Events are pumped from inside a run at most this often: a pump per frame would cost more than
// the walk, and the clock is read only every few calls for the same reason.
constexpr qint64 kPumpIntervalMs = 15;
constexpr int kCallsPerClockRead = 64;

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
  FSaveDialog = [](QWidget* Owner, const QString& Directory,
                   const QString& FileName) -> std::optional<QString> {
    const QString TextFiles = QStringLiteral("Text file (*.txt)");
    QFileDialog Dialog(Owner);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setDirectory(Directory);
    Dialog.selectFile(FileName);
    Dialog.setNameFilters({TextFiles, QStringLiteral("Any file (*)")});
    Dialog.selectNameFilter(TextFiles);
    // A name typed without an extension gets ".txt"; replacing a file asks first.
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Dialog.selectedFiles().constFirst();
  };
  setAcceptDrops(true);
  CreateControls();
  ConnectHandlers();
  SetTabOrder();

  // What the window does when it is created.
  ResetDetailCaptions();
  ApplyTexts();
  FitCaptions();
  FitToScreen();
  btn_Execute->setEnabled(!ed_Directory->text().isEmpty());
  FHints = std::make_unique<THintTracker>(this, lv_Files, [this](const QString& Hint) { DisplayHint(Hint); });
  FFeed = std::make_unique<TRowFeed>(lv_Files, [this](const TFileItem& Item) { return Hides(Item); });
  qApp->installEventFilter(this);
  QuitRequested = false;
  LoadSettings();
  ed_Directory->setFocus();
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

namespace {

// The settings' keys.
constexpr char kFolderKey[] = "folder";
constexpr char kGeometryKey[] = "geometry";
constexpr char kUnitKey[] = "unit";
constexpr char kSortKey[] = "sort";
constexpr char kMusicCrcKey[] = "musicCrc";
constexpr char kDeepKey[] = "deep";
constexpr char kProblemsOnlyKey[] = "problemsOnly";
constexpr char kRememberChecksumsKey[] = "rememberChecksums";
constexpr char kChangedOnlyKey[] = "changedOnly";
constexpr char kSaveFolderKey[] = "saveFolder";

}  // namespace

// A setting missing or out of range leaves the control as the window creates it.
void Tfrm_Main::LoadSettings() {
  const QSettings S{QLatin1String(kSettingsName), QLatin1String(kSettingsName)};
  ed_Directory->setText(S.value(QLatin1String(kFolderKey)).toString());
  restoreGeometry(S.value(QLatin1String(kGeometryKey)).toByteArray());
  if (QAbstractButton* Unit = FUnitGroup->button(S.value(QLatin1String(kUnitKey), -1).toInt()))
    Unit->setChecked(true);
  if (QAbstractButton* Sort = FSortGroup->button(S.value(QLatin1String(kSortKey), -1).toInt()))
    Sort->setChecked(true);
  cb_MusicCrc->setChecked(S.value(QLatin1String(kMusicCrcKey), true).toBool());
  cb_Deep->setChecked(S.value(QLatin1String(kDeepKey), false).toBool());
  cb_ProblemsOnly->setChecked(S.value(QLatin1String(kProblemsOnlyKey), false).toBool());
  cb_RememberChecksums->setChecked(S.value(QLatin1String(kRememberChecksumsKey), false).toBool());
  cb_ChangedOnly->setChecked(S.value(QLatin1String(kChangedOnlyKey), false).toBool());
  cb_ChangedOnly->setEnabled(cb_RememberChecksums->isChecked());
  FSaveFolder = S.value(QLatin1String(kSaveFolderKey)).toString();
}

void Tfrm_Main::SaveSettings() const {
  QSettings S{QLatin1String(kSettingsName), QLatin1String(kSettingsName)};
  S.setValue(QLatin1String(kFolderKey), ed_Directory->text());
  S.setValue(QLatin1String(kGeometryKey), saveGeometry());
  S.setValue(QLatin1String(kUnitKey), UnitItem());
  S.setValue(QLatin1String(kSortKey), SortItem());
  S.setValue(QLatin1String(kMusicCrcKey), cb_MusicCrc->isChecked());
  S.setValue(QLatin1String(kDeepKey), cb_Deep->isChecked());
  S.setValue(QLatin1String(kProblemsOnlyKey), cb_ProblemsOnly->isChecked());
  S.setValue(QLatin1String(kRememberChecksumsKey), cb_RememberChecksums->isChecked());
  S.setValue(QLatin1String(kChangedOnlyKey), cb_ChangedOnly->isChecked());
}

QString Tfrm_Main::SaveFolder() const { return FSaveFolder.isEmpty() ? ed_Directory->text() : FSaveFolder; }

// Kept at once: the next save, also after a new start, opens there.
void Tfrm_Main::RememberSaveFolder(const QString& File) {
  FSaveFolder = QFileInfo(File).absolutePath();
  QSettings S{QLatin1String(kSettingsName), QLatin1String(kSettingsName)};
  S.setValue(QLatin1String(kSaveFolderKey), FSaveFolder);
}

Tfrm_Main::~Tfrm_Main() {
  qApp->removeEventFilter(this);
  if (FBusy) QApplication::restoreOverrideCursor();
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
  // Only a catalogue tells which files changed.
  connect(cb_RememberChecksums, &QCheckBox::toggled, cb_ChangedOnly, &QWidget::setEnabled);
  connect(FUnitGroup, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
    if (Checked) rg_UnitClick();
  });
  connect(lv_Files, &QTreeWidget::itemDoubleClicked, this, [this] { lv_FilesDblClick(); });
  lv_Files->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lv_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    QTreeWidgetItem* Item = lv_Files->itemAt(At);
    if (!Item) return;
    lv_Files->setCurrentItem(Item);
    RowMenu(Item)->exec(lv_Files->viewport()->mapToGlobal(At));
  });
  // Escape stops a run as Stop does.
  auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(Escape, &QShortcut::activated, this, [this] {
    if (FRun.Running()) btn_ExecuteClick();
  });
  // The directory edit completes folder names as they are typed.
  auto* Folders = new QFileSystemModel(this);
  Folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  Folders->setRootPath(QString());
  auto* Completer = new QCompleter(Folders, this);
  ed_Directory->setCompleter(Completer);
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
      // The check boxes set what the next run does, as the directory does.
      cb_MusicCrc->setEnabled(Enabled);
      cb_Deep->setEnabled(Enabled);
      cb_RememberChecksums->setEnabled(Enabled);
      cb_ChangedOnly->setEnabled(Enabled && cb_RememberChecksums->isChecked());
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

// During a run the status line shows the file under test beside the number of files done, when
// it is next painted; "Finished" or "Aborted" becomes the run's outcome once the run is over.
void Tfrm_Main::SetStatusText(const std::string& Text) {
  if (FRun.Running())
    FRunStatus = Text;
  else
    ShowStatus(Q(Text));
}

// The status line's accessible name is the text it shows, so a screen reader hears the file under
// test and how the run ended. During a run the name follows the text only when the line is
// painted (Repaint), as a reader could not keep up with one announcement per file; the label
// keeps a name of its own throughout, since a label without one announces every new text itself.
void Tfrm_Main::ShowStatus(const QString& Text) {
  const bool Announce = !FRun.Running() || lbl_Status->accessibleName().isEmpty();
  if (Announce && !Text.isEmpty()) lbl_Status->setAccessibleName(Text);
  lbl_Status->setText(Text);
  if (Announce && Text.isEmpty()) lbl_Status->setAccessibleName(Text);
}

// Tells assistive technology of the status line's text if it changed since it was last told.
void Tfrm_Main::AnnounceStatus() {
  if (lbl_Status->accessibleName() != lbl_Status->text()) lbl_Status->setAccessibleName(lbl_Status->text());
}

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

// The file name goes with the rows: a new run does not show the last file of the one before.
void Tfrm_Main::ClearFiles() {
  FCounts = {};
  lbl_FileFullName->clear();
  lv_Findings->clear();
  FFeed->Clear();
  lv_Files->clear();
}

// While the run appends, the rows go into the list in batches (TRowFeed), at the status line's
// ticks and at the end.
void Tfrm_Main::AddFileRow(TResultRow Row) {
  FCounts.Add(Row);
  auto* Item = new TFileItem(std::move(Row), ed_Directory->text());
  if (!FSorted) {
    FFeed->Add(Item);
    return;
  }
  FFeed->Flush();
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
  Item->setHidden(Hides(*Item));
}

// With "only files with problems" checked, an intact file's row is hidden; it stays in the list,
// so Save writes it.
bool Tfrm_Main::Hides(const TFileItem& Item) const {
  return cb_ProblemsOnly->isChecked() && !HasProblem(Item.Row());
}

// Hides the rows the check box hides and shows the others; rows taken out and put back (sorting)
// lose their hidden state. By row number: a row's item, once moved by the sort, would look for its
// own row through the whole list.
void Tfrm_Main::FilterFiles() {
  for (int I = 0; I < lv_Files->topLevelItemCount(); ++I)
    lv_Files->setRowHidden(I, QModelIndex(),
                           Hides(static_cast<const TFileItem&>(*lv_Files->topLevelItem(I))));
}

void Tfrm_Main::cb_ProblemsOnlyClick() {
  Guarded([this] { FilterFiles(); });
}

int Tfrm_Main::FileRowCount() const { return lv_Files->topLevelItemCount() + FFeed->Count(); }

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
  // The rows still on their way in join the others here.
  QList<QTreeWidgetItem*> Items = lv_Files->invisibleRootItem()->takeChildren() + FFeed->Take();
  const TSortOrder Order = static_cast<TSortOrder>(SortItem());
  // Each key made once; the place breaks ties, so rows with equal keys keep their order.
  std::vector<std::pair<std::string, qsizetype>> Keys;
  Keys.reserve(static_cast<std::size_t>(Items.size()));
  for (qsizetype I = 0; I < Items.size(); ++I) Keys.emplace_back(FoldedSortKey(RowOf(Items[I]), Order), I);
  std::sort(Keys.begin(), Keys.end());
  QList<QTreeWidgetItem*> Sorted;
  Sorted.reserve(Items.size());
  for (const auto& [Key, I] : Keys) Sorted << Items[I];
  lv_Files->addTopLevelItems(Sorted);
  if (cb_ProblemsOnly->isChecked()) FilterFiles();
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
  FFeed->Tick();
  ShowStatus(Q(ProgressText(FCounts, FRunStatus)));
  lbl_Status->repaint();
  AnnounceStatus();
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
  FHints->SetPumping(true);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  FHints->SetPumping(false);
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
    FMessageBox(this, Message(msgUnexpectedError));
  }
}

void Tfrm_Main::btn_ExecuteClick() {
  Guarded([this] {
    if (!FRun.Running()) FRunStatus.clear();
    FPumpClock.invalidate();
    FPaintClock.invalidate();
    // The window's runs always gather the findings; the music CRC and the audio data as the check
    // boxes say.
    const bool Starting = !FRun.Running();
    if (Starting) {
      FRun.SetFindingOptions(
          {.Enabled = true, .MusicCrc = cb_MusicCrc->isChecked(), .Deep = cb_Deep->isChecked()});
      // A catalogue that cannot be opened is a message, and the run does not begin.
      FCatalogue.reset();
      if (cb_RememberChecksums->isChecked())
        FCatalogue = std::make_unique<TCatalogue>(TCatalogue::DefaultPath());
      FRun.SetCatalogue(FCatalogue.get(), cb_ChangedOnly->isChecked());
    }
    try {
      FRun.btn_ExecuteClick();
    } catch (...) {
      if (Starting) {
        FRun.SetCatalogue(nullptr);
        FCatalogue.reset();
      }
      throw;
    }
    // Closed after each run, so that the command line may use it meanwhile.
    if (Starting) {
      FRun.SetCatalogue(nullptr);
      FCatalogue.reset();
    }
  });
  if (FRun.Running()) return;
  // A run that began ends with its outcome, announced however recently the line was painted.
  if (!FRunStatus.empty()) ShowStatus(Q(OutcomeText(FRunStatus, FCounts)));
  FRunStatus.clear();
  AnnounceStatus();
  // The pointer may have moved on while the run kept the hints out.
  FHints->ShowPending();
}

void Tfrm_Main::StartCheck(const QString& Dir) {
  if (FRun.Running() || Dir.isEmpty()) return;
  ed_Directory->setText(Dir);
  QTimer::singleShot(0, this, [this] {
    if (!FRun.Running() && btn_Execute->isEnabled()) btn_ExecuteClick();
  });
}

namespace {

// The folder a drag carries: its first URL, when that is a local directory.
QString DroppedFolder(const QMimeData* Data) {
  if (!Data || !Data->hasUrls() || Data->urls().isEmpty()) return {};
  const QUrl Url = Data->urls().constFirst();
  if (!Url.isLocalFile() || !QFileInfo(Url.toLocalFile()).isDir()) return {};
  return Url.toLocalFile();
}

}  // namespace

void Tfrm_Main::dragEnterEvent(QDragEnterEvent* Event) {
  if (!FRun.Running() && !DroppedFolder(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void Tfrm_Main::dropEvent(QDropEvent* Event) {
  const QString Folder = DroppedFolder(Event->mimeData());
  if (Folder.isEmpty() || FRun.Running()) return;
  Event->acceptProposedAction();
  StartCheck(Folder);
}

void Tfrm_Main::btn_QuitClick() {
  Guarded([this] { FRun.btn_QuitClick(); });
}

void Tfrm_Main::closeEvent(QCloseEvent* Event) {
  bool CanClose = true;
  Guarded([this, &CanClose] { FRun.FormCloseQuery(CanClose); });
  if (CanClose) {
    SaveSettings();
    Event->accept();
  } else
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
    const std::optional<QString> File = FSaveDialog(this, SaveFolder(), QStringLiteral("velorin-report.txt"));
    if (!File) return;
    SaveReport(QFile::encodeName(*File).toStdString(), RowsOnScreen());
    RememberSaveFolder(*File);
  });
}

// The errors and warnings of the rows in their order on screen, as the checker lists them; saved
// like the report.
void Tfrm_Main::btn_SaveFindingsClick() {
  Guarded([this] {
    const std::optional<QString> File =
        FSaveDialog(this, SaveFolder(), QStringLiteral("velorin-findings.txt"));
    if (!File) return;
    SaveFindings(QFile::encodeName(*File).toStdString(), RowsOnScreen(), false);
    RememberSaveFolder(*File);
  });
}

void Tfrm_Main::btn_AboutClick() {
  Guarded([this] {
    if (FAbout) FAbout->exec();
  });
}

void Tfrm_Main::ed_DirectoryChange() {
  ExpandHome();
  btn_Execute->setEnabled(!ed_Directory->text().isEmpty());
}

// "~" and "~/..." stand for the home folder, as in a shell; replaced as typed, so the completion
// goes on from there.
void Tfrm_Main::ExpandHome() {
  const QString Text = ed_Directory->text();
  if (Text != QLatin1String("~") && !Text.startsWith(QLatin1String("~/"))) return;
  const QSignalBlocker Quiet(ed_Directory);
  ed_Directory->setText(QDir::homePath() + Text.mid(1));
}

std::unique_ptr<QMenu> Tfrm_Main::RowMenu(QTreeWidgetItem* Item) {
  auto Menu = std::make_unique<QMenu>(this);
  const std::string Path = RowPath(Item);
  const TResultRow& Row = RowOf(Item);
  auto Add = [&](int Caption, std::function<void()> Handler) {
    QAction* A = Menu->addAction(Message(Caption));
    connect(A, &QAction::triggered, this, [this, Handler = std::move(Handler)] { Guarded(Handler); });
    return A;
  };
  Add(msgRowOpen, [this, Path] { Open(Path); });
  Add(msgRowOpenFolder, [this, Path] { Open(std::filesystem::path(Path).parent_path().string()); });
  Add(msgRowCopyPath,
      [Path] { QGuiApplication::clipboard()->setText(QFile::decodeName(QByteArray::fromStdString(Path))); });
  const std::string Findings = FindingLines(Row);
  Add(msgRowCopyFindings, [Findings] {
    QGuiApplication::clipboard()->setText(Q(Findings));
  })->setEnabled(!Findings.empty());
  return Menu;
}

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
    ShowFindings(lv_Findings, Row);
  });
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
  if (List->currentItem()) return;
  // The first row shown: hidden rows are passed over.
  QTreeWidgetItem* First = nullptr;
  for (int I = 0; !First && I < List->topLevelItemCount(); ++I)
    if (!List->isRowHidden(I, QModelIndex())) First = List->topLevelItem(I);
  if (!First) return;
  List->setCurrentItem(First, 0, QItemSelectionModel::NoUpdate);
  List->setCurrentItem(First, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::string Tfrm_Main::RowPath(const QTreeWidgetItem* Item) const {
  return DirectoryText() + "/" + FileFullName(RowOf(Item));
}

// A file URL of a path's bytes as they are, percent-encoded, so a name that is not valid UTF-8
// reaches the desktop's player unchanged; what a path may hold stays readable.
QUrl Tfrm_Main::FileUrl(const std::string& Path) {
  static const QByteArray PathCharacters = QByteArrayLiteral("/!$&'()*+,;=:@-._~");
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(Path).toPercentEncoding(PathCharacters));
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
  Open(RowPath(Selected.front()));
}

void Tfrm_Main::Open(const std::string& Path) {
  if (FOpener(FileUrl(Path))) return;
  std::error_code Error;
  const int Why = !std::filesystem::exists(Path, Error) ? msgOpenMissing
                  : ::access(Path.c_str(), R_OK) != 0   ? msgOpenDenied
                                                        : msgOpenNoPlayer;
  FMessageBox(this, Message(Why).replace(QLatin1String("{path}"),
                                         QFile::decodeName(QByteArray::fromStdString(Path))));
}

// The hint tracker hands the hint under the pointer here.
void Tfrm_Main::DisplayHint(const QString& Hint) { ShowStatus(LongHint(Hint)); }

// --- Focus and keys of the lists ---------------------------------------------------------------

bool Tfrm_Main::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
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
    case QEvent::Shortcut:
      // The files box's accelerator goes to its list. The box itself would keep the focus on
      // whichever of its controls had it last, and the details' lists are inside the box too.
      if (Watched == gb_Files) {
        lv_Files->setFocus(Qt::ShortcutFocusReason);
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace velorin

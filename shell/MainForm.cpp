#include "MainForm.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <exception>
#include <filesystem>
#include <thread>

#include "Captions.h"
#include "Details.h"
#include "FilesList.h"
#include "FindingText.h"
#include "Globals.h"
#include "HintTracker.h"
#include "JsonReport.h"
#include "ProgramIcon.h"
#include "Repair.h"
#include "Report.h"
#include "RunOutcome.h"
#include "SortOrder.h"
#include "TextFormats.h"
#include "WindowSettings.h"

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
  setAcceptDrops(true);
  CreateControls();
  FFiles = std::make_unique<TFilesList>(lv_Files);
  ConnectHandlers();
  SetTabOrder();

  // What the window does when it is created.
  ResetDetailCaptions();
  ApplyTexts();
  FitCaptions();
  FitToScreen();
  btn_Execute->setEnabled(!ed_Directory->text().isEmpty());
  FHints = std::make_unique<THintTracker>(this, lv_Files, [this](const QString& Hint) { DisplayHint(Hint); });
  qApp->installEventFilter(this);
  QuitRequested = false;
  LoadSettings();
  ed_Directory->setFocus();
}

// A setting out of range leaves the control as the window creates it.
void Tfrm_Main::LoadSettings() {
  const TWindowSettings S = TWindowSettings::Load();
  ed_Directory->setText(S.Folder);
  restoreGeometry(S.Geometry);
  if (QAbstractButton* Unit = FUnitGroup->button(S.Unit)) Unit->setChecked(true);
  if (QAbstractButton* Sort = FSortGroup->button(S.Sort)) Sort->setChecked(true);
  cb_MusicCrc->setChecked(S.MusicCrc);
  cb_Deep->setChecked(S.Deep);
  cb_ProblemsOnly->setChecked(S.ProblemsOnly);
  CheckFormats(TFormatSet::Parse(S.Formats.toStdString()).value_or(TFormatSet::Default()));
  cb_RememberChecksums->setChecked(S.RememberChecksums);
  cb_ChangedOnly->setChecked(S.ChangedOnly);
  cb_ChangedOnly->setEnabled(cb_RememberChecksums->isChecked());
  FSaveFolder = S.SaveFolder;
  // The columns as the user left them; the sort column with them, unless it is one the list no
  // longer shows.
  QHeaderView* Header = lv_Files->header();
  if (!S.FilesColumns.isEmpty() && Header->restoreState(S.FilesColumns)) {
    for (int I = 1; I <= kSubItemCount; ++I) Header->setSectionHidden(I, true);
    const int Column = Header->sortIndicatorSection();
    if (Column > kSubItemCount && Column < kFilesColumnCount)
      FFiles->SetSortColumn(Column, Header->sortIndicatorOrder());
  } else {
    FFiles->SetOrder(static_cast<TSortOrder>(SortItem()));
  }
  ShowSortOrder();
}

void Tfrm_Main::SaveSettings() const {
  TWindowSettings S;
  S.Folder = ed_Directory->text();
  S.Geometry = saveGeometry();
  S.Unit = UnitItem();
  S.Sort = SortItem();
  S.MusicCrc = cb_MusicCrc->isChecked();
  S.Deep = cb_Deep->isChecked();
  S.ProblemsOnly = cb_ProblemsOnly->isChecked();
  S.Formats = QString::fromStdString(CheckedFormats().Text());
  S.RememberChecksums = cb_RememberChecksums->isChecked();
  S.ChangedOnly = cb_ChangedOnly->isChecked();
  S.FilesColumns = lv_Files->header()->saveState();
  S.Save();
}

bool Tfrm_Main::CloseSuggestions() {
  QCompleter* Completer = ed_Directory->completer();
  if (Completer == nullptr || !Completer->popup()->isVisible()) return false;
  Completer->popup()->hide();
  return true;
}

TFormatSet Tfrm_Main::CheckedFormats() const {
  TFormatSet Formats;
  for (const QAction* Format : btn_Formats->menu()->actions())
    if (Format->isChecked()) Formats.Add(static_cast<TFormat>(Format->data().toInt()));
  return Formats;
}

void Tfrm_Main::CheckFormats(TFormatSet Formats) {
  if (Formats.Empty()) Formats = TFormatSet::Default();
  for (QAction* Format : btn_Formats->menu()->actions())
    Format->setChecked(Formats.Has(static_cast<TFormat>(Format->data().toInt())));
  ShowFormats();
}

QString Tfrm_Main::FormatNames() const {
  QStringList Names;
  for (const QAction* Format : btn_Formats->menu()->actions())
    if (Format->isChecked()) Names << Format->text();
  return Names.join(QStringLiteral(", "));
}

void Tfrm_Main::ShowFormats() {
  btn_Formats->setText(Message(msgFormats) + QStringLiteral(": ") + FormatNames());
}

QString Tfrm_Main::SaveFolder() const { return FSaveFolder.isEmpty() ? ed_Directory->text() : FSaveFolder; }

void Tfrm_Main::RememberSaveFolder(const QString& File) {
  FSaveFolder = QFileInfo(File).absolutePath();
  TWindowSettings::SaveSaveFolder(FSaveFolder);
}

Tfrm_Main::~Tfrm_Main() {
  qApp->removeEventFilter(this);
  if (FBusy) QApplication::restoreOverrideCursor();
}

// --- The run's window operations ---------------------------------------------------------------

std::string Tfrm_Main::DirectoryText() const {
  return FRunRoot.empty() ? ed_Directory->text().toStdString() : FRunRoot;
}

void Tfrm_Main::ChooseRunEntries() {
  FRunRoot.clear();
  std::vector<std::string> Selection;
  if (!FDropped.Names.empty() && FDropped.Root == ed_Directory->text()) {
    FRunRoot = FDropped.Root.toStdString();
    Selection = FDropped.Names;
  } else {
    // A file typed is checked alone, whatever its name.
    const std::string Typed = ed_Directory->text().toStdString();
    struct stat St {};
    if (::stat(Typed.c_str(), &St) == 0 && S_ISREG(St.st_mode)) {
      const std::filesystem::path Path(Typed);
      FRunRoot = Path.has_parent_path() ? Path.parent_path().string() : std::string(".");
      Selection = {Path.filename().string()};
    }
  }
  FDropped = {};
  FRun.SetSelection(std::move(Selection));
}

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
  FFiles->Clear();
  ShowShownCount();
}

void Tfrm_Main::AddFileRow(TResultRow Row) {
  if (!FRechecking.isEmpty()) {
    static_cast<TFileItem*>(FRechecking.takeFirst())->SetRow(std::move(Row));
    return;
  }
  FCounts.Add(Row);
  FBytesDone += Row.ProgressBytes;
  FFiles->Add(std::move(Row), Q(DirectoryText()));
}

void Tfrm_Main::cb_ProblemsOnlyClick() {
  Guarded([this] {
    FFiles->SetProblemsOnly(cb_ProblemsOnly->isChecked());
    ForgetHiddenCurrent();
    ShowShownCount();
  });
}

void Tfrm_Main::ed_FilterChange() {
  Guarded([this] {
    FFiles->SetFilter(ed_Filter->text());
    ForgetHiddenCurrent();
    ShowShownCount();
  });
}

void Tfrm_Main::ShowShownCount() {
  const int Files = lv_Files->topLevelItemCount();
  if (Files == 0) {
    lbl_Shown->clear();
    return;
  }
  lbl_Shown->setText(Message(msgShownCount)
                         .replace(QLatin1String("{shown}"), Q(GroupedDecimal(FFiles->ShownCount())))
                         .replace(QLatin1String("{files}"), Q(GroupedDecimal(Files))));
}

void Tfrm_Main::ForgetHiddenCurrent() {
  QTreeWidgetItem* Current = lv_Files->currentItem();
  if (!Current || !Current->isHidden()) return;
  lv_Files->clearSelection();
  lv_Files->setCurrentItem(nullptr);
  ResetDetailCaptions();
  lbl_FileFullName->clear();
  lv_Findings->clear();
  lv_SynchroErrors->clear();
  gb_SynchroErrors->setEnabled(true);
  lv_SynchroErrors->setEnabled(true);
}

void Tfrm_Main::lv_FilesColumnClick(int Column) {
  Guarded([this, Column] {
    const bool Reverse = Column == FFiles->SortColumn() && FFiles->SortDirection() == Qt::AscendingOrder;
    FFiles->SetSortColumn(Column, Reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    ShowSortOrder();
  });
}

void Tfrm_Main::ShowSortOrder() {
  lv_Files->header()->setSortIndicator(FFiles->SortColumn(), FFiles->SortDirection());
  // The Sort choice follows when the list is in one of its orders.
  for (int Item = 0; Item < static_cast<int>(FSortGroup->buttons().size()); ++Item) {
    if (TFilesList::OrderColumn(static_cast<TSortOrder>(Item)) == FFiles->SortColumn() &&
        FFiles->SortDirection() == Qt::AscendingOrder) {
      const QSignalBlocker Quiet(FSortGroup);
      FSortGroup->button(Item)->setChecked(true);
    }
  }
}

std::unique_ptr<QMenu> Tfrm_Main::ColumnsMenu() {
  auto Menu = std::make_unique<QMenu>(this);
  QHeaderView* Header = lv_Files->header();
  for (int Column = fcFolder; Column < kFilesColumnCount; ++Column) {
    QAction* Shown = Menu->addAction(lv_Files->headerItem()->text(Column));
    Shown->setCheckable(true);
    Shown->setChecked(!Header->isSectionHidden(Column));
    connect(Shown, &QAction::toggled, this, [this, Column](bool On) {
      Guarded([this, Column, On] { lv_Files->header()->setSectionHidden(Column, !On); });
    });
  }
  return Menu;
}

int Tfrm_Main::FileRowCount() const { return FFiles->Count(); }

void Tfrm_Main::SetFilesSorted(bool Sorted) { FFiles->SetSorted(Sorted); }

void Tfrm_Main::ClearSynchroErrors() { lv_SynchroErrors->clear(); }

// The status line names the file under test, and it is all that changes between two files:
// painting it alone, at most every few milliseconds, keeps the run from spending its time on
// paint (the whole window costs about a hundred times as much).
void Tfrm_Main::Repaint() {
  if (FPaintClock.isValid() && FPaintClock.elapsed() < kPumpIntervalMs) return;
  FPaintClock.start();
  FFiles->Tick();
  ShowShownCount();
  if (FCounting && FCounting->Done.load(std::memory_order_acquire)) {
    const TRunProgress Progress{.FilesDone = FCounts.Files,
                                .Files = FCounting->Totals.Files,
                                .BytesDone = FBytesDone,
                                .Bytes = FCounting->Totals.Bytes,
                                .Seconds = static_cast<double>(FRunClock.elapsed()) / 1000};
    ShowStatus(Q(ProgressOfText(Progress, FRunStatus)));
  } else {
    ShowStatus(Q(ProgressText(FCounts, FRunStatus)));
  }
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

void Tfrm_Main::ShowMessage(const std::string& Text) { FDesktop.MessageBox(this, Q(Text)); }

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
    FDesktop.MessageBox(this, QString::fromLocal8Bit(Error.what()));
  } catch (...) {
    FDesktop.MessageBox(this, Message(msgUnexpectedError));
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
    // The suggestions must not outlive the typing: over a run they would keep the keyboard, and
    // the next letter would change the folder.
    CloseSuggestions();
    if (Starting) {
      FOutcome.clear();
      FBytesDone = 0;
      FRunClock.start();
      ChooseRunEntries();
      // A run of some entries only counts them as it goes.
      if (FRunRoot.empty()) StartCounting();
      FRun.SetFindingOptions(
          {.Enabled = true, .MusicCrc = cb_MusicCrc->isChecked(), .Deep = cb_Deep->isChecked()});
      FRun.SetFormats(CheckedFormats());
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
  FCounting.reset();
  const std::string Root = DirectoryText();
  FRunRoot.clear();
  ShowShownCount();
  // A run that began ends with its outcome, announced however recently the line was painted.
  if (!FRunStatus.empty()) {
    std::string Outcome = OutcomeText(FRunStatus, FCounts);
    if (FCounts.Files == 0 && FRunStatus == Msg(msgFinished))
      Outcome = NothingFoundText(FRunStatus, FormatNames().toStdString(), Root);
    else if (FRun.FilesUnchanged() > 0)
      Outcome = OutcomeFromCatalogueText(Outcome, FRun.FilesTested(), FRun.FilesUnchanged());
    FOutcome = Q(Outcome);
    ShowStatus(FOutcome);
  }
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

// The local files and folders a drag carries.
QStringList DroppedPaths(const QMimeData* Data) {
  QStringList Paths;
  if (!Data || !Data->hasUrls()) return Paths;
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile() && QFileInfo::exists(Url.toLocalFile())) Paths << Url.toLocalFile();
  return Paths;
}

}  // namespace

void Tfrm_Main::dragEnterEvent(QDragEnterEvent* Event) {
  if (!FRun.Running() && !DroppedPaths(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

// One folder or file dropped is checked as if typed; several are checked together as entries of
// the first one's folder (those in other folders are left out).
void Tfrm_Main::dropEvent(QDropEvent* Event) {
  const QStringList Paths = DroppedPaths(Event->mimeData());
  if (Paths.isEmpty() || FRun.Running()) return;
  Event->acceptProposedAction();
  if (Paths.size() == 1) return StartCheck(Paths.constFirst());
  const QString Root = QFileInfo(Paths.constFirst()).absolutePath();
  TDropped Dropped{Root, {}};
  for (const QString& Path : Paths)
    if (QFileInfo(Path).absolutePath() == Root)
      Dropped.Names.push_back(QFile::encodeName(QFileInfo(Path).fileName()).toStdString());
  StartCheck(Root);
  FDropped = std::move(Dropped);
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
    const std::optional<QString> Chosen = FDesktop.DirectoryDialog(this, ed_Directory->text());
    if (Chosen) ed_Directory->setText(*Chosen);
  });
}

// Writes the rows in their order on screen, as the report or, chosen by its type, as JSON Lines
// with their findings; a failed save leaves an existing file as it was and says why.
void Tfrm_Main::btn_SaveClick() {
  Guarded([this] {
    const std::optional<QString> File = FDesktop.SaveDialog(
        this, SaveFolder(), QStringLiteral("velorin-report.txt"),
        {PlainCaption(Message(msgSaveReportType)), PlainCaption(Message(msgSaveJsonType))});
    if (!File) return;
    const std::string Name = QFile::encodeName(*File).toStdString();
    if (File->endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive) ||
        File->endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
      SaveJsonLines(Name, FFiles->Rows(), {.Findings = true, .Root = RowsRoot()});
    else
      SaveReport(Name, FFiles->Rows());
    RememberSaveFolder(*File);
  });
}

// The errors and warnings of the rows in their order on screen, as the checker lists them; saved
// like the report.
void Tfrm_Main::btn_SaveFindingsClick() {
  Guarded([this] {
    const std::optional<QString> File =
        FDesktop.SaveDialog(this, SaveFolder(), QStringLiteral("velorin-findings.txt"),
                            {PlainCaption(Message(msgSaveReportType))});
    if (!File) return;
    SaveFindings(QFile::encodeName(*File).toStdString(), FFiles->Rows(), false);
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
  // Asks the folder model for the home folder now, so its folders are suggested as soon as read.
  if (auto* Folders = qobject_cast<QFileSystemModel*>(ed_Directory->completer()->model()))
    Folders->fetchMore(Folders->index(QDir::homePath()));
}

std::unique_ptr<QMenu> Tfrm_Main::RowMenu(QTreeWidgetItem* Item) {
  QList<QTreeWidgetItem*> Items{Item};
  if (Item->isSelected())
    for (QTreeWidgetItem* Other : lv_Files->selectedItems())
      if (Other != Item) Items << Other;
  std::vector<TDesktopServices::TMenuRow> Rows;
  for (const QTreeWidgetItem* I : Items) Rows.push_back({RowPath(I), &RowOf(I)});
  std::function<void()> Again;
  std::function<void()> Repair;
  if (!FRun.Running()) {
    Again = [this, Items] { CheckAgain(Items); };
    Repair = [this, Items] { WriteRepairedCopies(Items); };
  }
  return FDesktop.RowMenu(
      this, Rows, [this](const std::function<void()>& Handler) { Guarded(Handler); }, Again, Repair);
}

void Tfrm_Main::WriteRepairedCopies(const QList<QTreeWidgetItem*>& Items) {
  if (FRun.Running() || Items.isEmpty()) return;
  const std::optional<QString> Chosen = FDesktop.DirectoryDialog(this, SaveFolder());
  if (!Chosen) return;
  const std::string Folder = QFile::encodeName(*Chosen).toStdString();
  std::vector<std::string> Trees;
  std::vector<TRepairTarget> Targets;
  for (const QTreeWidgetItem* Item : Items) {
    const std::string Root = static_cast<const TFileItem*>(Item)->Root().toStdString();
    if (std::find(Trees.begin(), Trees.end(), Root) == Trees.end()) Trees.push_back(Root);
    Targets.push_back(RepairTargetOf(RowOf(Item), Root));
  }
  if (const std::optional<std::string> Refusal = RepairFolderRefusal(Folder, Trees, false)) {
    FDesktop.MessageBox(this, Q(*Refusal));
    return;
  }
  SetBusyCursor(true);
  std::vector<TRepairOutcome> Outcomes;
  try {
    Outcomes = RepairFiles(Targets, Folder, {}, [this] { ProcessMessages(); });
  } catch (...) {
    SetBusyCursor(false);
    throw;
  }
  SetBusyCursor(false);
  QStringList Lines;
  for (const TRepairOutcome& Outcome : Outcomes) Lines << Q(RepairSummary(Outcome));
  FDesktop.MessageBox(this, Lines.join(QLatin1Char('\n')));
}

void Tfrm_Main::CheckAgain(const QList<QTreeWidgetItem*>& Items) {
  if (FRun.Running() || Items.isEmpty()) return;
  std::vector<TTestRun::TNamedFile> Files;
  for (const QTreeWidgetItem* Item : Items) {
    const TResultRow& Row = RowOf(Item);
    Files.push_back({RowPath(Item),
                     {.Name = Row.Caption,
                      .RelativeDir = Row.SubItem(siDirectory),
                      .ListedSize = Row.ProgressBytes,
                      .Modified = Row.Values.Modified.value_or(0)},
                     {}});
  }
  FRun.SetFindingOptions(
      {.Enabled = true, .MusicCrc = cb_MusicCrc->isChecked(), .Deep = cb_Deep->isChecked()});
  FRun.SetFormats(CheckedFormats());
  FRechecking = Items;
  SetBusyCursor(true);
  try {
    FRun.TestFiles(Files);
  } catch (...) {
    FRechecking.clear();
    SetBusyCursor(false);
    throw;
  }
  FRechecking.clear();
  SetBusyCursor(false);
  FFiles->Refresh();
  FCounts = FFiles->Counts();
  ShowShownCount();
  FOutcome = Q(OutcomeText(Msg(msgFinished), FCounts));
  ShowStatus(FOutcome);
  if (QTreeWidgetItem* Current = lv_Files->currentItem(); Current && Current->isSelected())
    lv_FilesSelectItem(Current, true);
}

int Tfrm_Main::SortItem() const { return std::max(0, FSortGroup->checkedId()); }

int Tfrm_Main::UnitItem() const { return std::max(0, FUnitGroup->checkedId()); }

void Tfrm_Main::rg_SortClick() {
  Guarded([this] {
    FFiles->SetOrder(static_cast<TSortOrder>(SortItem()));
    ShowSortOrder();
  });
}

void Tfrm_Main::rg_UnitClick() {
  Guarded([this] {
    const QList<QTreeWidgetItem*> Selected = lv_Files->selectedItems();
    if (!Selected.isEmpty()) lv_FilesSelectItem(Selected.front(), true);
  });
}

void Tfrm_Main::lv_FilesSelectItem(QTreeWidgetItem* Item, bool Selected) {
  if (!Item) return;
  // The findings are the selected row's alone; the other details stay until the next row. With
  // several rows selected, the details are the current row's.
  if (!Selected) {
    QTreeWidgetItem* Current = lv_Files->currentItem();
    if (Current && Current != Item && Current->isSelected()) return lv_FilesSelectItem(Current, true);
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
    for (const TSyncErrorRow& E : SyncErrorRows(Row))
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

// A list that gets the focus without a current row selects its first row shown, which shows its
// details at once.
void Tfrm_Main::ListViewEnter(QTreeWidget* List) {
  if (List->currentItem()) return;
  QTreeWidgetItem* First = FirstShownRow(List);
  if (!First) return;
  List->setCurrentItem(First, 0, QItemSelectionModel::NoUpdate);
  List->setCurrentItem(First, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::string Tfrm_Main::RowsRoot() const {
  if (lv_Files->topLevelItemCount() == 0) return DirectoryText();
  return static_cast<const TFileItem*>(lv_Files->topLevelItem(0))->Root().toStdString();
}

std::string Tfrm_Main::RowPath(const QTreeWidgetItem* Item) const {
  return static_cast<const TFileItem*>(Item)->Root().toStdString() + "/" + FileFullName(RowOf(Item));
}

void Tfrm_Main::lv_FilesDblClick() {
  Guarded([this] { OpenSelectedFile(); });
}

void Tfrm_Main::lv_FilesKeyDown(int Key) {
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) lv_FilesDblClick();
}

// Hands the selected row's file to the desktop's player.
void Tfrm_Main::OpenSelectedFile() {
  const QList<QTreeWidgetItem*> Selected = lv_Files->selectedItems();
  if (Selected.isEmpty()) return;
  FDesktop.Open(this, RowPath(Selected.front()));
}

// The hint tracker hands the hint under the pointer here; where there is none, the last run's
// outcome shows again.
void Tfrm_Main::DisplayHint(const QString& Hint) {
  if (Hint.isEmpty() && !FOutcome.isEmpty() && !FRun.Running())
    ShowStatus(FOutcome);
  else
    ShowStatus(LongHint(Hint));
}

// Counted on a thread of its own, so the run starts at once; a count that outlives its run
// (stopped early) ends by itself, its result unread.
void Tfrm_Main::StartCounting() {
  auto Counting = std::make_shared<TCounting>();
  FCounting = Counting;
  std::thread([Counting, Root = DirectoryText(), Formats = CheckedFormats()] {
    try {
      Counting->Totals = CountRunFiles(Root, Formats);
      Counting->Done.store(true, std::memory_order_release);
    } catch (...) {
      // Without totals the status line counts the files done only.
    }
  }).detach();
}

// Only a choice's checked item takes the focus by Tab (ConnectHandlers), so the arrow keys move
// between its items here, checking the one they reach, as they do in a native choice.
bool Tfrm_Main::ChoiceKey(QObject* Watched, int Key) {
  for (QButtonGroup* Group : {FSortGroup, FUnitGroup}) {
    const QList<QAbstractButton*> Items = Group->buttons();
    const qsizetype At = Items.indexOf(qobject_cast<QAbstractButton*>(Watched));
    if (At < 0) continue;
    const int Step = Key == Qt::Key_Up || Key == Qt::Key_Left      ? -1
                     : Key == Qt::Key_Down || Key == Qt::Key_Right ? 1
                                                                   : 0;
    if (Step == 0) return false;
    const qsizetype To = (At + Step + Items.size()) % Items.size();
    Items[To]->setChecked(true);
    Items[To]->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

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
      if (ChoiceKey(Watched, static_cast<QKeyEvent*>(Event)->key())) return true;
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

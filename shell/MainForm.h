#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "DesktopServices.h"
#include "RunOutcome.h"
#include "RunWindow.h"
#include "TestRun.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace velorin {

class TFilesList;
class THintTracker;

// The main window: the directory and the music-CRC choice, Execute/Stop, the Sort and Unit
// choices, Save and Save findings, the list of tested files with the details and findings of the
// selected one, and the status line. It shows what the test run and the details texts compute and
// holds no result logic of its own; every slot catches what it raises, so nothing crosses the
// event loop. Its form is built in MainFormLayout.cpp; TFilesList (FilesList.h) keeps the files
// list, TDesktopServices the player, dialogs and boxes, TWindowSettings the user's settings, and
// THintTracker (HintTracker.h) brings the hints to the status line.
class Tfrm_Main : public QWidget, public IRunWindow {
  Q_OBJECT

 public:
  // Desktop services behind seams, so tests and benchmarks start no dialog, player or box.
  using TOpener = TDesktopServices::TOpener;
  using TDirectoryDialog = TDesktopServices::TDirectoryDialog;
  using TMessageBox = TDesktopServices::TMessageBox;
  using TSaveDialog = TDesktopServices::TSaveDialog;

  explicit Tfrm_Main(QWidget* Parent = nullptr);
  ~Tfrm_Main() override;

  void SetOpener(TOpener Opener) { FDesktop.Opener = std::move(Opener); }
  void SetDirectoryDialog(TDirectoryDialog Dialog) { FDesktop.DirectoryDialog = std::move(Dialog); }
  void SetMessageBox(TMessageBox Box) { FDesktop.MessageBox = std::move(Box); }
  void SetSaveDialog(TSaveDialog Dialog) { FDesktop.SaveDialog = std::move(Dialog); }
  void SetFolderShower(TDesktopServices::TFolderShower Shower) { FDesktop.FolderShower = std::move(Shower); }
  // The About box that About shows; created hidden at start, it outlives the window's use of it.
  void SetAboutBox(QDialog* About) { FAbout = About; }

  bool Running() const { return FRun.Running(); }
  // Fills in Dir and starts its check once the event loop runs; nothing while a run goes on.
  void StartCheck(const QString& Dir);
  // The full path of a files row: the run's root, its relative directory and its name, as the
  // system's bytes.
  std::string RowPath(const QTreeWidgetItem* Item) const;
  // The directory of the run the rows came from (the directory text when there are none).
  std::string RowsRoot() const;

  // The menu of a files row and the other rows selected with it: open it, show them in their
  // folder, copy their paths, copy their findings, check them again.
  std::unique_ptr<QMenu> RowMenu(QTreeWidgetItem* Item);
  // Tests the files of Items again and puts their new rows in place of the old.
  void CheckAgain(const QList<QTreeWidgetItem*>& Items);
  // Asks for a folder and writes verified repaired copies of the files of Items there; a box says
  // what became of each.
  void WriteRepairedCopies(const QList<QTreeWidgetItem*>& Items);

  // IRunWindow: the run's operations on the real controls.
  std::string DirectoryText() const override;
  void SetControlEnabled(TRunControl Control, bool Enabled) override;
  void SetExecuteCaption(const std::string& Caption) override;
  void SetStatusText(const std::string& Text) override;
  void ResetDetailCaptions() override;
  void ClearFiles() override;
  void AddFileRow(TResultRow Row) override;
  int FileRowCount() const override;
  void SetFilesSorted(bool Sorted) override;
  void ClearSynchroErrors() override;
  void Repaint() override;
  void FocusFiles() override;
  void SetBusyCursor(bool Busy) override;
  void ShowMessage(const std::string& Text) override;
  void ProcessMessages() override;
  void Close() override;

 public slots:
  void btn_ExecuteClick();
  void btn_QuitClick();
  void btn_BrowseClick();
  void btn_SaveClick();
  void btn_SaveFindingsClick();
  void btn_AboutClick();
  void ed_DirectoryChange();
  void rg_SortClick();
  void rg_UnitClick();
  void cb_ProblemsOnlyClick();
  void ed_FilterChange();
  // A click on a column's heading sorts by it; a second click reverses the order.
  void lv_FilesColumnClick(int Column);
  void lv_FilesDblClick();
  void lv_FilesKeyDown(int Key);
  void lv_FilesSelectItem(QTreeWidgetItem* Item, bool Selected);
  void lv_SynchroErrorsSelectItem(QTreeWidgetItem* Item, bool Selected);
  void lv_SynchroErrorsExit();
  void ListViewEnter(QTreeWidget* List);
  void DisplayHint(const QString& Hint);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // A folder dropped on the window is checked as if chosen and started.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The form (MainFormLayout.cpp): the controls top to bottom, their texts, the tab order and
  // which handler each control calls.
  void CreateControls();
  QWidget* CreateTop();
  QWidget* CreateMiddle();
  QWidget* CreateDetails(QWidget* Parent);
  QWidget* CreateSynchroErrors(QWidget* Parent);
  QWidget* CreateFindings(QWidget* Parent);
  QWidget* CreateBottom();
  void ApplyTexts();
  void FitCaptions();
  void FitToScreen();
  void SetTabOrder();
  void ConnectHandlers();

  // Copies between the user's settings (TWindowSettings) and the controls.
  void LoadSettings();
  void SaveSettings() const;
  // Where the save dialogs open: the folder of the last save, or else the checked directory.
  QString SaveFolder() const;
  void RememberSaveFolder(const QString& File);
  void ShowStatus(const QString& Text);
  void AnnounceStatus();
  void OpenSelectedFile();
  void ExpandHome();
  void Guarded(const std::function<void()>& Handler);
  int SortItem() const;
  int UnitItem() const;
  // The formats checked in the Formats menu, and checks those of Formats (MP3 for none).
  TFormatSet CheckedFormats() const;
  void CheckFormats(TFormatSet Formats);
  // Hides the directory edit's folder suggestions; whether they were showing.
  bool CloseSuggestions();
  // The formats checked: "MP3, FLAC".
  QString FormatNames() const;
  // The Formats button's caption with the formats it tests: "Formats: MP3, FLAC".
  void ShowFormats();
  // Counts what the run about to start will test (FCounting).
  void StartCounting();
  // What the run about to start tests: the directory typed, the folder of a file typed, or what
  // was dropped (FRunRoot and the run's selection).
  void ChooseRunEntries();
  // The count of rows the list shows, beside the filter.
  void ShowShownCount();
  // Once rows are hidden (the filter, only problems), a current row among them takes its details
  // with it.
  void ForgetHiddenCurrent();
  // The header's menu: a checkable entry per column the user may hide.
  std::unique_ptr<QMenu> ColumnsMenu();
  // An arrow key on an item of the Sort or Unit choice; whether it was one.
  bool ChoiceKey(QObject* Watched, int Key);
  // The sort indicator and the Sort choice after the list's order changed.
  void ShowSortOrder();

 public:
  // The controls under the names the window layout gives them; also their object names.
  QFrame* pnl_Top = nullptr;
  QLabel* lbl_Directory = nullptr;
  QLineEdit* ed_Directory = nullptr;
  QPushButton* btn_Browse = nullptr;
  QPushButton* btn_Execute = nullptr;
  QGroupBox* rg_Sort = nullptr;
  QGroupBox* rg_Unit = nullptr;
  QCheckBox* cb_MusicCrc = nullptr;
  QCheckBox* cb_Deep = nullptr;
  QCheckBox* cb_ProblemsOnly = nullptr;
  // The formats the next run tests, a checkable entry each in its menu.
  QToolButton* btn_Formats = nullptr;
  QCheckBox* cb_RememberChecksums = nullptr;
  QCheckBox* cb_ChangedOnly = nullptr;
  QPushButton* btn_Save = nullptr;
  QPushButton* btn_SaveFindings = nullptr;
  QPushButton* btn_About = nullptr;
  QFrame* pnl_Bottom = nullptr;
  QPushButton* btn_Quit = nullptr;
  QFrame* pnl_Status = nullptr;
  QLabel* lbl_Status = nullptr;
  QFrame* pnl_MiddleBorder = nullptr;
  QGroupBox* gb_Files = nullptr;
  QFrame* pnl_FileDetails = nullptr;
  QLabel* lbl_DateTime = nullptr;
  QLabel* lbl_CalculatedSize = nullptr;
  QLabel* lbl_RealSize = nullptr;
  QLabel* lbl_SizeDifference = nullptr;
  QLabel* lbl_Id3v1 = nullptr;
  QLabel* lbl_BravaTag = nullptr;
  QLabel* lbl_LastFrame = nullptr;
  QLabel* lbl_SynchroErrors = nullptr;
  QFrame* pnl_FileFullName = nullptr;
  QLabel* lbl_FileFullName = nullptr;
  QFrame* pnl_SynchroBorder = nullptr;
  QGroupBox* gb_SynchroErrors = nullptr;
  QFrame* pnl_InSynchroBorder = nullptr;
  QLabel* lbl_SynchroLast = nullptr;
  QLabel* lbl_SynchroExpected = nullptr;
  QLabel* lbl_SynchroFound = nullptr;
  QLabel* lbl_SynchroDifference = nullptr;
  QTreeWidget* lv_SynchroErrors = nullptr;
  QGroupBox* gb_Findings = nullptr;
  QTreeWidget* lv_Findings = nullptr;
  QFrame* pnl_FilesBorder = nullptr;
  QTreeWidget* lv_Files = nullptr;
  // Above the files list: the filter and how many rows it shows.
  QLineEdit* ed_Filter = nullptr;
  QLabel* lbl_Shown = nullptr;

 private:
  QButtonGroup* FSortGroup = nullptr;
  QButtonGroup* FUnitGroup = nullptr;
  TTestRun FRun;
  // Open only during a run that remembers checksums.
  std::unique_ptr<TCatalogue> FCatalogue;
  // The rows of the last run by their problems, and the last status text the run gave.
  TRunCounts FCounts;
  std::string FRunStatus;
  bool FBusy = false;
  int FPumpCalls = 0;
  QElapsedTimer FPumpClock;
  QElapsedTimer FPaintClock;
  // Gone before the controls it watches.
  std::unique_ptr<THintTracker> FHints;
  std::unique_ptr<TFilesList> FFiles;
  TDesktopServices FDesktop;
  QDialog* FAbout = nullptr;
  QString FSaveFolder;
  // The files and bytes a run will test, counted beside it: the status line shows the run's
  // progress against them once they are known.
  struct TCounting {
    std::atomic<bool> Done{false};
    TRunTotals Totals;
  };
  std::shared_ptr<TCounting> FCounting;
  int64_t FBytesDone = 0;
  QElapsedTimer FRunClock;
  // The directory the current run tests, and the entries of it, when the run tests only some:
  // a file typed in the directory edit, or what a drop brought (FDropped, for the run it starts).
  std::string FRunRoot;
  struct TDropped {
    QString Root;
    std::vector<std::string> Names;
  };
  TDropped FDropped;
  // How the last run ended; the status line shows it again when no hint replaces it.
  QString FOutcome;
  // While rows are checked again: the rows whose new results come next, in order.
  QList<QTreeWidgetItem*> FRechecking;
};

}  // namespace velorin

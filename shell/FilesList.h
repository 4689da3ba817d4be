#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <functional>
#include <vector>

#include "ResultRow.h"
#include "RunOutcome.h"
#include "SortOrder.h"
#include "StatusImages.h"

class QTreeWidget;

namespace velorin {

// The files list's columns: the picture and name, the row's sub-items (kept for the row's texts,
// never shown), and the columns the user sees, sorts by and may hide.
enum TFilesColumn : int {
  fcName = 0,
  fcFolder = 1 + kSubItemCount,
  fcSize,
  fcTime,
  fcFormat,
  fcProblem,
  kFilesColumnCount,
};

// The key a column sorts its rows by: two keys in std::string's order are the rows in the
// column's ascending order; rows equal in the column follow by name.
std::string ColumnSortKey(const TResultRow& Row, int Column);

// A row of the files list: the result row it shows, with its texts as the columns. A row whose
// findings hold a problem carries the mark over its state picture, and says what the mark stands
// for as its hint and to assistive technology.
// Its hint names the file's folder under the run's Root, and then what the mark stands for.
// The texts, the picture and the hint come from the result row when the list asks for them, so a
// row costs little to make and to destroy: a run may add tens of thousands.
class TFileItem : public QTreeWidgetItem {
 public:
  TFileItem(TResultRow Row, QString Root);
  const TResultRow& Row() const { return FRow; }
  // The directory of the run the row came from.
  const QString& Root() const { return FRoot; }
  // The row of the file checked again.
  void SetRow(TResultRow Row);
  QVariant data(int Column, int Role) const override;

 private:
  TResultRow FRow;
  QString FRoot;
  TFindingMark FMark;
};

// The result row of a files list row; Item must be a TFileItem.
const TResultRow& RowOf(const QTreeWidgetItem* Item);

// Rows on their way into a files list while a run adds them. Each time rows go in, the list lays
// out every row it holds (tens of milliseconds for tens of thousands), so the rows wait here and go
// in together, no more often than keeps that work to a small share of the run. Hidden says
// which rows go in hidden.
class TRowFeed {
 public:
  using THidden = std::function<bool(const TFileItem& Item)>;
  TRowFeed(QTreeWidget* List, THidden Hidden);
  ~TRowFeed();
  TRowFeed(const TRowFeed&) = delete;
  TRowFeed& operator=(const TRowFeed&) = delete;

  void Add(TFileItem* Item) { FWaiting << Item; }
  int Count() const { return static_cast<int>(FWaiting.size()); }
  // Puts the waiting rows into the list when their time has come.
  void Tick();
  // Puts the waiting rows into the list now.
  void Flush();
  // Hands over the waiting rows, which the caller puts into the list.
  QList<QTreeWidgetItem*> Take();
  // Drops the waiting rows, and starts again as for an empty list.
  void Clear();

 private:
  QTreeWidget* FList;
  THidden FHidden;
  QList<QTreeWidgetItem*> FWaiting;
  // Since the rows last went in, and what that took with the list's layout.
  QElapsedTimer FSince;
  qint64 FCostNs = 0;
};

// The files list: the rows of a run in the list, sorted or in the order they come, the intact
// files' rows hidden when only problems are shown. Rows a run adds wait in a TRowFeed while the
// list is unsorted. It holds no window of its own, only the list it is given.
class TFilesList {
 public:
  explicit TFilesList(QTreeWidget* List);
  ~TFilesList();
  TFilesList(const TFilesList&) = delete;
  TFilesList& operator=(const TFilesList&) = delete;

  QTreeWidget* List() const { return FList; }
  // Empties the list and the rows on their way in.
  void Clear();
  // A row of a file under Root. A sorted list keeps its order: the row goes after every row that
  // does not sort after it.
  void Add(TResultRow Row, const QString& Root);
  // The rows in the list and those on their way in.
  int Count() const;
  // Unsorted, rows go in as they come, in batches; sorted, the list is sorted now and stays so.
  void SetSorted(bool Sorted);
  // Sorts by a column (fcName, fcFolder, fcSize ...), ascending or descending.
  void SetSortColumn(int Column, Qt::SortOrder Direction = Qt::AscendingOrder);
  int SortColumn() const { return FColumn; }
  Qt::SortOrder SortDirection() const { return FDirection; }
  // The Sort choice's orders as columns.
  void SetOrder(TSortOrder Order);
  static int OrderColumn(TSortOrder Order);
  // With ProblemsOnly, an intact file's row is hidden; it stays in the list, so Save writes it.
  void SetProblemsOnly(bool ProblemsOnly);
  // Shows only the rows whose name or folder holds Text, letter case aside; empty: all.
  void SetFilter(const QString& Text);
  // The rows in the list that are shown (not hidden by the check box or the filter).
  int ShownCount() const { return FList->topLevelItemCount() - FHiddenCount; }
  // Puts the waiting rows into the list when their time has come.
  void Tick() { FFeed.Tick(); }
  // While the list re-sorts itself, the selection changes it makes show nothing new.
  bool Rearranging() const { return FRearranging; }
  // The rows in their order in the list.
  std::vector<TResultRow> Rows() const;
  // The rows of the list counted by their problems.
  TRunCounts Counts() const;
  // Sorts and filters again after rows changed.
  void Refresh() { Sort(); }

 private:
  bool Hides(const TFileItem& Item) const;
  // Whether A goes before B in the list's order.
  bool Before(const TResultRow& A, const TResultRow& B) const;
  void Filter();
  void Sort();

  QTreeWidget* FList;
  TRowFeed FFeed;
  int FColumn = fcName;
  Qt::SortOrder FDirection = Qt::AscendingOrder;
  bool FSorted = true;
  bool FProblemsOnly = false;
  QString FFilter;
  int FHiddenCount = 0;
  bool FRearranging = false;
};

// The first row of List that is shown (hidden rows are passed over); null when there is none.
QTreeWidgetItem* FirstShownRow(const QTreeWidget* List);

// Rows of a list whose texts wrap: the tree view sizes a row as if its text had all the width it
// wants, so the texts are measured at their column's width here, and the rows are measured again
// when that width changes. Installs itself on List, which owns it.
class TWrappingDelegate : public QStyledItemDelegate {
 public:
  explicit TWrappingDelegate(QTreeWidget* List);
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  QTreeWidget* FList;
};

// Fills List with the findings of Row, one a line with the picture of its severity, in place of
// what it held.
void ShowFindings(QTreeWidget* List, const TResultRow& Row);

}  // namespace velorin

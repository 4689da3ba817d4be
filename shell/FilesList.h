#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <functional>

#include "ResultRow.h"
#include "StatusImages.h"

class QTreeWidget;

namespace velorin {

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

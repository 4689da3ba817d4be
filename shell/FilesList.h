#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

#include "ResultRow.h"

class QTreeWidget;

namespace velorin {

// A row of the files list: the result row it shows, with its texts as the columns. A row whose
// findings hold a problem carries the mark over its state picture, and says what the mark stands
// for as its hint and to assistive technology.
// Its hint names the file's folder under the run's Root, and then what the mark stands for.
class TFileItem : public QTreeWidgetItem {
 public:
  TFileItem(TResultRow Row, QString Root);
  const TResultRow& Row() const { return FRow; }
  // The hint is put together only when it is asked for.
  QVariant data(int Column, int Role) const override;

 private:
  TResultRow FRow;
  QString FRoot;
};

// The result row of a files list row; Item must be a TFileItem.
const TResultRow& RowOf(const QTreeWidgetItem* Item);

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

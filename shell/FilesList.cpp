#include "FilesList.h"

#include <QHeaderView>
#include <QIcon>
#include <QTreeWidget>
#include <algorithm>
#include <array>

#include "Captions.h"
#include "FindingText.h"
#include "StatusImages.h"

namespace velorin {

namespace {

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

}  // namespace

TFileItem::TFileItem(TResultRow Row, QString Root) : FRow(std::move(Row)), FRoot(std::move(Root)) {
  setText(0, Q(FRow.Caption));
  const TFindingMark Mark = FindingMark(FRow.Findings);
  setIcon(0, CachedStateIcon(FRow.StateIndex, Mark));
  if (Mark != TFindingMark::None) {
    setData(0, Qt::AccessibleDescriptionRole, ProblemsText(FRow));
  }
  for (int I = 0; I < static_cast<int>(FRow.SubItems.size()); ++I) setText(I + 1, Q(FRow.SubItem(I)));
  setTextAlignment(1 + siCalculatedSize, Qt::AlignRight | Qt::AlignVCenter);
  setTextAlignment(1 + siPhysicalSize, Qt::AlignRight | Qt::AlignVCenter);
}

QVariant TFileItem::data(int Column, int Role) const {
  if (Column != 0 || Role != Qt::StatusTipRole) return QTreeWidgetItem::data(Column, Role);
  const std::string& Dir = FRow.SubItem(siDirectory);
  const QString Folder = Dir.empty() ? FRoot : FRoot + QLatin1Char('/') + Q(Dir);
  QString Hint = Message(msgRowFolder).replace(QLatin1String("{path}"), Folder);
  if (FindingMark(FRow.Findings) != TFindingMark::None)
    Hint += QStringLiteral(" \u2014 ") + ProblemsText(FRow);
  return Hint;
}

const TResultRow& RowOf(const QTreeWidgetItem* Item) { return static_cast<const TFileItem*>(Item)->Row(); }

TWrappingDelegate::TWrappingDelegate(QTreeWidget* List) : QStyledItemDelegate(List), FList(List) {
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

QSize TWrappingDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QStyleOptionViewItem Sized = Option;
  Sized.rect.setSize(QSize(FList->columnWidth(Index.column()), std::max(1, Option.rect.height())));
  return QStyledItemDelegate::sizeHint(Sized, Index);
}

void ShowFindings(QTreeWidget* List, const TResultRow& Row) {
  List->clear();
  QList<QTreeWidgetItem*> Items;
  for (const TFinding& F : Row.Findings) {
    auto* Item = new QTreeWidgetItem(QStringList{Q(FindingText(F))});
    Item->setIcon(0, CachedSeverityIcon(F.Severity));
    // The picture says the severity on screen; assistive technology reads it as a word.
    Item->setData(0, Qt::AccessibleDescriptionRole, QLatin1String(SeverityName(F.Severity)));
    Items << Item;
  }
  List->addTopLevelItems(Items);
}

}  // namespace velorin

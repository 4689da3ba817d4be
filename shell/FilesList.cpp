#include "FilesList.h"

#include <QHeaderView>
#include <QIcon>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <utility>

#include "Captions.h"
#include "FindingText.h"
#include "RunOutcome.h"
#include "SortOrder.h"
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

TFileItem::TFileItem(TResultRow Row, QString Root)
    : FRow(std::move(Row)), FRoot(std::move(Root)), FMark(FindingMark(FRow.Findings)) {}

QVariant TFileItem::data(int Column, int Role) const {
  const int SubItem = Column - 1;
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (Column == 0) return Q(FRow.Caption);
      if (SubItem >= 0 && SubItem < static_cast<int>(FRow.SubItems.size())) return Q(FRow.SubItem(SubItem));
      return {};
    case Qt::DecorationRole:
      if (Column == 0) return QVariant::fromValue(CachedStateIcon(FRow.StateIndex, FMark));
      return {};
    case Qt::TextAlignmentRole:
      if (SubItem == siCalculatedSize || SubItem == siPhysicalSize)
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::AccessibleDescriptionRole:
      if (Column == 0 && FMark != TFindingMark::None) return ProblemsText(FRow);
      return {};
    case Qt::StatusTipRole: {
      if (Column != 0) return {};
      const std::string& Dir = FRow.SubItem(siDirectory);
      const QString Folder = Dir.empty() ? FRoot : FRoot + QLatin1Char('/') + Q(Dir);
      QString Hint = Message(msgRowFolder).replace(QLatin1String("{path}"), Folder);
      if (FMark != TFindingMark::None) Hint += QStringLiteral(" \u2014 ") + ProblemsText(FRow);
      return Hint;
    }
    default:
      return QTreeWidgetItem::data(Column, Role);
  }
}

const TResultRow& RowOf(const QTreeWidgetItem* Item) { return static_cast<const TFileItem*>(Item)->Row(); }

namespace {

// The waiting rows go in once the time since they last went in is this many times what that took,
// so the list's layout takes at most about a twentieth of a run's time; a short list takes them
// at every tick.
constexpr qint64 kFeedIntervalPerCost = 20;

}  // namespace

TRowFeed::TRowFeed(QTreeWidget* List, THidden Hidden) : FList(List), FHidden(std::move(Hidden)) {}

TRowFeed::~TRowFeed() { qDeleteAll(FWaiting); }

void TRowFeed::Tick() {
  if (FWaiting.isEmpty()) return;
  if (FSince.isValid() && FSince.nsecsElapsed() < kFeedIntervalPerCost * FCostNs) return;
  Flush();
}

void TRowFeed::Flush() {
  if (FWaiting.isEmpty()) return;
  QElapsedTimer Clock;
  Clock.start();
  const int First = FList->topLevelItemCount();
  FList->addTopLevelItems(FWaiting);
  FWaiting.clear();
  for (int I = First; I < FList->topLevelItemCount(); ++I)
    if (FHidden(static_cast<const TFileItem&>(*FList->topLevelItem(I))))
      FList->setRowHidden(I, QModelIndex(), true);
  // Laid out now rather than at the next turn of the event loop, so that what it takes is known.
  FList->doItemsLayout();
  FCostNs = Clock.nsecsElapsed();
  FSince.start();
}

QList<QTreeWidgetItem*> TRowFeed::Take() { return std::exchange(FWaiting, {}); }

void TRowFeed::Clear() {
  qDeleteAll(FWaiting);
  FWaiting.clear();
  FSince.invalidate();
  FCostNs = 0;
}

TFilesList::TFilesList(QTreeWidget* List)
    : FList(List), FFeed(List, [this](const TFileItem& Item) { return Hides(Item); }) {}

TFilesList::~TFilesList() = default;

void TFilesList::Clear() {
  FFeed.Clear();
  FList->clear();
}

// While the run appends, the rows go into the list in batches, at the status line's ticks and at
// the end.
void TFilesList::Add(TResultRow Row, const QString& Root) {
  auto* Item = new TFileItem(std::move(Row), Root);
  if (!FSorted) {
    FFeed.Add(Item);
    return;
  }
  FFeed.Flush();
  int Low = 0;
  int High = FList->topLevelItemCount();
  while (Low < High) {
    const int Mid = (Low + High) / 2;
    if (lv_FilesCompare(Item->Row(), RowOf(FList->topLevelItem(Mid)), FOrder) < 0)
      High = Mid;
    else
      Low = Mid + 1;
  }
  FList->insertTopLevelItem(Low, Item);
  Item->setHidden(Hides(*Item));
}

int TFilesList::Count() const { return FList->topLevelItemCount() + FFeed.Count(); }

void TFilesList::SetSorted(bool Sorted) {
  FSorted = Sorted;
  if (Sorted) Sort();
}

void TFilesList::SetOrder(TSortOrder Order) {
  FOrder = Order;
  Sort();
}

void TFilesList::SetProblemsOnly(bool ProblemsOnly) {
  FProblemsOnly = ProblemsOnly;
  Filter();
}

bool TFilesList::Hides(const TFileItem& Item) const { return FProblemsOnly && !HasProblem(Item.Row()); }

// Hides the rows the check box hides and shows the others; rows taken out and put back (sorting)
// lose their hidden state. By row number: a row's item, once moved by the sort, would look for its
// own row through the whole list.
void TFilesList::Filter() {
  for (int I = 0; I < FList->topLevelItemCount(); ++I)
    FList->setRowHidden(I, QModelIndex(), Hides(static_cast<const TFileItem&>(*FList->topLevelItem(I))));
}

// Sorts with the list's comparison; rows with equal keys keep their order. The selected and the
// current row stay what they were.
void TFilesList::Sort() {
  QTreeWidgetItem* Current = FList->currentItem();
  const QList<QTreeWidgetItem*> Selected = FList->selectedItems();
  FRearranging = true;
  // The rows still on their way in join the others here.
  QList<QTreeWidgetItem*> Items = FList->invisibleRootItem()->takeChildren() + FFeed.Take();
  // Each key made once; the place breaks ties, so rows with equal keys keep their order.
  std::vector<std::pair<std::string, qsizetype>> Keys;
  Keys.reserve(static_cast<std::size_t>(Items.size()));
  for (qsizetype I = 0; I < Items.size(); ++I) Keys.emplace_back(FoldedSortKey(RowOf(Items[I]), FOrder), I);
  std::sort(Keys.begin(), Keys.end());
  QList<QTreeWidgetItem*> Sorted;
  Sorted.reserve(Items.size());
  for (const auto& [Key, I] : Keys) Sorted << Items[I];
  FList->addTopLevelItems(Sorted);
  if (FProblemsOnly) Filter();
  if (Current) FList->setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* Item : Selected) Item->setSelected(true);
  FRearranging = false;
  if (Current) FList->scrollToItem(Current);
}

std::vector<TResultRow> TFilesList::Rows() const {
  std::vector<TResultRow> Rows;
  Rows.reserve(static_cast<std::size_t>(FList->topLevelItemCount()));
  for (int I = 0; I < FList->topLevelItemCount(); ++I) Rows.push_back(RowOf(FList->topLevelItem(I)));
  return Rows;
}

QTreeWidgetItem* FirstShownRow(const QTreeWidget* List) {
  for (int I = 0; I < List->topLevelItemCount(); ++I)
    if (!List->isRowHidden(I, QModelIndex())) return List->topLevelItem(I);
  return nullptr;
}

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

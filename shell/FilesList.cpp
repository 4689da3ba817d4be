#include "FilesList.h"

#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <utility>

#include "Captions.h"
#include "FindingText.h"
#include "Formats.h"
#include "RunOutcome.h"
#include "SortOrder.h"
#include "StatusImages.h"
#include "TextFormats.h"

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

// A number as a key whose byte order is the numbers' order.
std::string NumberKey(int64_t Value) {
  const auto Biased = static_cast<uint64_t>(Value) ^ (uint64_t{1} << 63);
  std::string Key(8, '\0');
  for (int I = 0; I < 8; ++I) Key[static_cast<std::size_t>(I)] = static_cast<char>(Biased >> (56 - 8 * I));
  return Key;
}

}  // namespace

std::string ColumnSortKey(const TResultRow& Row, int Column) {
  const std::string Name = FoldedSortKey(Row, TSortOrder::ByName);
  switch (Column) {
    case fcFolder:
      return FoldedSortKey(Row, TSortOrder::ByDirectory);
    case fcSize:
      return NumberKey(Row.ProgressBytes) + Name;
    case fcTime:
      return NumberKey(Row.Values.PlayingTime) + Name;
    case fcFormat:
      return std::string(FormatName(Row.Format)) + '\0' + Name;
    case fcProblem:
      return FoldedSortKey(Row, TSortOrder::ByProblems);
    default:
      return Name;
  }
}

TFileItem::TFileItem(TResultRow Row, QString Root)
    : FRow(std::move(Row)), FRoot(std::move(Root)), FMark(FindingMark(FRow.Findings)) {}

void TFileItem::SetRow(TResultRow Row) {
  FRow = std::move(Row);
  FMark = FindingMark(FRow.Findings);
  emitDataChanged();
}

QVariant TFileItem::data(int Column, int Role) const {
  const int SubItem = Column - 1;
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      switch (Column) {
        case fcName:
          return Q(FRow.Caption);
        case fcFolder:
          return Q(FRow.SubItem(siDirectory));
        case fcSize:
          return QLocale().formattedDataSize(FRow.ProgressBytes);
        case fcTime:
          return Q(ClockText(static_cast<double>(FRow.Values.PlayingTime)));
        case fcFormat:
          return QString::fromLatin1(FormatName(FRow.Format)).toUpper();
        case fcProblem:
          return Q(FirstProblemText(FRow));
        default:
          if (SubItem >= 0 && SubItem < static_cast<int>(FRow.SubItems.size()))
            return Q(FRow.SubItem(SubItem));
          return {};
      }
    case Qt::DecorationRole:
      if (Column == 0) return QVariant::fromValue(CachedStateIcon(FRow.StateIndex, FMark));
      return {};
    case Qt::TextAlignmentRole:
      if (SubItem == siCalculatedSize || SubItem == siPhysicalSize || Column == fcSize || Column == fcTime)
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::AccessibleDescriptionRole:
      if (Column == 0 && FMark != TFindingMark::None) return ProblemsText(FRow);
      return {};
    case Qt::StatusTipRole: {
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
    : FList(List), FFeed(List, [this](const TFileItem& Item) {
        const bool Hidden = Hides(Item);
        FHiddenCount += Hidden ? 1 : 0;
        return Hidden;
      }) {}

TFilesList::~TFilesList() = default;

void TFilesList::Clear() {
  FFeed.Clear();
  FList->clear();
  FHiddenCount = 0;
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
    if (Before(Item->Row(), RowOf(FList->topLevelItem(Mid))))
      High = Mid;
    else
      Low = Mid + 1;
  }
  FList->insertTopLevelItem(Low, Item);
  const bool Hidden = Hides(*Item);
  FHiddenCount += Hidden ? 1 : 0;
  Item->setHidden(Hidden);
}

bool TFilesList::Before(const TResultRow& A, const TResultRow& B) const {
  if (FColumn == fcName && FDirection == Qt::AscendingOrder)
    return lv_FilesCompare(A, B, TSortOrder::ByName) < 0;
  const std::string KeyA = ColumnSortKey(A, FColumn);
  const std::string KeyB = ColumnSortKey(B, FColumn);
  return FDirection == Qt::AscendingOrder ? KeyA < KeyB : KeyB < KeyA;
}

int TFilesList::Count() const { return FList->topLevelItemCount() + FFeed.Count(); }

void TFilesList::SetSorted(bool Sorted) {
  FSorted = Sorted;
  if (Sorted) Sort();
}

void TFilesList::SetSortColumn(int Column, Qt::SortOrder Direction) {
  FColumn = Column;
  FDirection = Direction;
  Sort();
}

int TFilesList::OrderColumn(TSortOrder Order) {
  switch (Order) {
    case TSortOrder::ByDirectory:
      return fcFolder;
    case TSortOrder::ByProblems:
      return fcProblem;
    default:
      return fcName;
  }
}

void TFilesList::SetOrder(TSortOrder Order) { SetSortColumn(OrderColumn(Order)); }

void TFilesList::SetProblemsOnly(bool ProblemsOnly) {
  FProblemsOnly = ProblemsOnly;
  Filter();
}

void TFilesList::SetFilter(const QString& Text) {
  if (Text == FFilter) return;
  FFilter = Text;
  Filter();
}

bool TFilesList::Hides(const TFileItem& Item) const {
  if (FProblemsOnly && !HasProblem(Item.Row())) return true;
  if (FFilter.isEmpty()) return false;
  const TResultRow& Row = Item.Row();
  return !Q(Row.Caption).contains(FFilter, Qt::CaseInsensitive) &&
         !Q(Row.SubItem(siDirectory)).contains(FFilter, Qt::CaseInsensitive);
}

// Hides the rows the check box hides and shows the others; rows taken out and put back (sorting)
// lose their hidden state. By row number: a row's item, once moved by the sort, would look for its
// own row through the whole list.
void TFilesList::Filter() {
  FHiddenCount = 0;
  for (int I = 0; I < FList->topLevelItemCount(); ++I) {
    const bool Hidden = Hides(static_cast<const TFileItem&>(*FList->topLevelItem(I)));
    FHiddenCount += Hidden ? 1 : 0;
    FList->setRowHidden(I, QModelIndex(), Hidden);
  }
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
  for (qsizetype I = 0; I < Items.size(); ++I) Keys.emplace_back(ColumnSortKey(RowOf(Items[I]), FColumn), I);
  if (FDirection == Qt::AscendingOrder)
    std::sort(Keys.begin(), Keys.end());
  else
    std::sort(Keys.begin(), Keys.end(), [](const auto& A, const auto& B) {
      return A.first != B.first ? A.first > B.first : A.second < B.second;
    });
  QList<QTreeWidgetItem*> Sorted;
  Sorted.reserve(Items.size());
  for (const auto& [Key, I] : Keys) Sorted << Items[I];
  FList->addTopLevelItems(Sorted);
  if (FProblemsOnly || !FFilter.isEmpty() || FHiddenCount > 0) Filter();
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

TRunCounts TFilesList::Counts() const {
  TRunCounts Counts;
  for (int I = 0; I < FList->topLevelItemCount(); ++I) Counts.Add(RowOf(FList->topLevelItem(I)));
  return Counts;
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

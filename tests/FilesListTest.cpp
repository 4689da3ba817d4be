// The files list on a bare tree widget, without the window: where a row goes in a sorted list,
// rows that wait while unsorted, the rows hidden when only problems show, and the first row shown.

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include "FilesList.h"
#include "ResultRow.h"

using namespace velorin;

namespace {

// A row in Dir, with a problem (a synchronisation error's state) or without.
TResultRow Row(const std::string& Caption, const std::string& Dir = {}, bool Problem = false) {
  TResultRow R;
  R.Caption = Caption;
  R.SubItems.assign(kSubItemCount, "0");
  R.SubItems[siDirectory] = Dir;
  R.StateIndex = Problem ? 1 : 0;
  return R;
}

QStringList Captions(const QTreeWidget& List) {
  QStringList C;
  for (int I = 0; I < List.topLevelItemCount(); ++I) C << List.topLevelItem(I)->text(0);
  return C;
}

QStringList Shown(const QTreeWidget& List) {
  QStringList C;
  for (int I = 0; I < List.topLevelItemCount(); ++I)
    if (!List.isRowHidden(I, QModelIndex())) C << List.topLevelItem(I)->text(0);
  return C;
}

}  // namespace

class FilesListTest : public QObject {
  Q_OBJECT

 private slots:
  // Sorted, each row goes to its place at once, after the rows with an equal key (case folded).
  void sortedListKeepsItsOrder() {
    QTreeWidget List;
    TFilesList Files(&List);
    for (const char* Name : {"b.mp3", "A.mp3", "c.mp3", "a.mp3"}) Files.Add(Row(Name), QStringLiteral("/m"));
    QCOMPARE(Captions(List), (QStringList{"A.mp3", "a.mp3", "b.mp3", "c.mp3"}));
    QCOMPARE(Files.Count(), 4);
    Files.Clear();
    QCOMPARE(Files.Count(), 0);
  }

  // Unsorted, rows wait and count before they are in; sorting takes them in with the others, and
  // another order sorts again.
  void unsortedRowsWaitAndJoinTheSort() {
    QTreeWidget List;
    TFilesList Files(&List);
    Files.SetSorted(false);
    Files.Add(Row("z.mp3", "a"), {});
    Files.Add(Row("y.mp3", "b"), {});
    Files.Add(Row("x.mp3", "c"), {});
    QCOMPARE(Files.Count(), 3);
    Files.SetSorted(true);
    QCOMPARE(Captions(List), (QStringList{"x.mp3", "y.mp3", "z.mp3"}));
    Files.SetOrder(TSortOrder::ByDirectory);
    QCOMPARE(Captions(List), (QStringList{"z.mp3", "y.mp3", "x.mp3"}));
    std::vector<std::string> Rows;
    for (const TResultRow& R : Files.Rows()) Rows.push_back(R.Caption);
    QCOMPARE(Rows, (std::vector<std::string>{"z.mp3", "y.mp3", "x.mp3"}));
  }

  // Only problems: intact rows are hidden, also those added or sorted afterwards, and stay in the
  // list; the first row shown passes over them.
  void problemsOnlyHidesIntactRows() {
    QTreeWidget List;
    TFilesList Files(&List);
    Files.Add(Row("a.mp3"), {});
    Files.Add(Row("b.mp3", {}, true), {});
    QCOMPARE(FirstShownRow(&List)->text(0), QStringLiteral("a.mp3"));
    Files.SetProblemsOnly(true);
    Files.Add(Row("c.mp3"), {});
    QCOMPARE(Shown(List), QStringList{"b.mp3"});
    Files.SetOrder(TSortOrder::ByDirectory);
    QCOMPARE(Shown(List), QStringList{"b.mp3"});
    QCOMPARE(FirstShownRow(&List)->text(0), QStringLiteral("b.mp3"));
    QCOMPARE(Files.Rows().size(), std::size_t{3});
    Files.SetProblemsOnly(false);
    QCOMPARE(Shown(List), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    Files.Clear();
    QCOMPARE(FirstShownRow(&List), nullptr);
  }

  // Re-sorting keeps the current and the selected rows.
  void sortingKeepsTheSelection() {
    QTreeWidget List;
    List.setSelectionMode(QAbstractItemView::SingleSelection);
    TFilesList Files(&List);
    Files.Add(Row("a.mp3", "z"), {});
    Files.Add(Row("b.mp3", "y"), {});
    List.setCurrentItem(List.topLevelItem(1));
    Files.SetOrder(TSortOrder::ByDirectory);
    QCOMPARE(List.currentItem()->text(0), QStringLiteral("b.mp3"));
    QCOMPARE(List.selectedItems().value(0), List.currentItem());
    QCOMPARE(List.indexOfTopLevelItem(List.currentItem()), 0);
    QVERIFY(!Files.Rearranging());
  }
};

QTEST_MAIN(FilesListTest)
#include "FilesListTest.moc"

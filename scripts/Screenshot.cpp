// velorin-screenshot [--size readme|opening|minimum] [--messages FILE --language CODE] DIR OUT.png
// [ROW]: the picture of the window for the README, and the window as a user first meets it.
// Shows the window on the current display, checks DIR as a click on Execute does, selects ROW (a
// file name, or "dir/name" for a file below DIR; by default the first row with synchronisation
// errors) and its first synchronisation error, and saves the window to OUT.png. The size is the
// README's 900 x 600 unless --size says the size the window opens at or its smallest; with
// --messages the texts are those of FILE's section for the language CODE ("de", "fr").
// scripts/screenshot.sh runs it under Xvfb on a sample tree.

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <optional>

#include "MainForm.h"
#include "ResultRow.h"
#include "Translation.h"

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 600;
// Metric-compatible with the font the window's pixel geometry was laid out for, so every detail
// text fits its line.
constexpr char kFontFamily[] = "Liberation Sans";
constexpr int kFontPoints = 9;
constexpr qint64 kShowTimeoutMs = 10000;
// Enough for the labels and lists to take their final layout after the last change.
constexpr int kSettleRounds = 20;

void Fail(const QString& Text) { std::fprintf(stderr, "velorin-screenshot: %s\n", qPrintable(Text)); }

// Runs the event loop until Done holds or the time is up.
template <typename TDone>
bool WaitFor(TDone Done) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done()) {
    if (Clock.elapsed() > kShowTimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

void Settle() {
  for (int I = 0; I < kSettleRounds; ++I) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The row named Wanted ("name" or "dir/name"), or without a name the first row that lists
// synchronisation errors.
QTreeWidgetItem* FindRow(const QTreeWidget& Files, const QString& Wanted) {
  for (int I = 0; I < Files.topLevelItemCount(); ++I) {
    QTreeWidgetItem* Item = Files.topLevelItem(I);
    const QString Dir = Item->text(1 + velorin::siDirectory);
    const QString Path = Dir.isEmpty() ? Item->text(0) : Dir + QLatin1Char('/') + Item->text(0);
    if (Wanted.isEmpty() ? !Item->text(1 + velorin::siSynchroList).isEmpty() : Path == Wanted) return Item;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // The same look on every machine: Qt's own style and palette and one font, whatever the
  // desktop's settings.
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication App(argc, argv);
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont(QLatin1String(kFontFamily), kFontPoints));
  QStringList Args = QCoreApplication::arguments();
  QString Size = QStringLiteral("readme");
  QString Messages;
  QString Language;
  while (Args.size() > 2 && Args[1].startsWith(QLatin1String("--"))) {
    const QString Option = Args.takeAt(1);
    const QString Value = Args.takeAt(1);
    if (Option == QLatin1String("--size"))
      Size = Value;
    else if (Option == QLatin1String("--messages"))
      Messages = Value;
    else if (Option == QLatin1String("--language"))
      Language = Value;
    else
      Args.clear();
  }
  const QStringList Sizes = {QStringLiteral("readme"), QStringLiteral("opening"), QStringLiteral("minimum")};
  if (Args.size() < 3 || Args.size() > 4 || !Sizes.contains(Size) ||
      Messages.isEmpty() != Language.isEmpty()) {
    std::fprintf(
        stderr,
        "usage: velorin-screenshot [--size readme|opening|minimum] [--messages FILE --language CODE] "
        "DIR OUT.png [ROW]\n");
    return 2;
  }
  // Every text is final before the window exists.
  if (!Messages.isEmpty())
    velorin::LoadMessageTable(Messages.toStdString(),
                              velorin::PrimaryLanguageFromLocale(qPrintable(Language), nullptr, nullptr));
  if (const QString Family = QFontInfo(QApplication::font()).family(); Family != QLatin1String(kFontFamily))
    Fail(QStringLiteral("%1 is not installed; the picture uses %2").arg(QLatin1String(kFontFamily), Family));

  velorin::Tfrm_Main W;
  // Nothing may wait for a person or start another program: a box or an opened file is a failure.
  QStringList Boxes;
  W.SetMessageBox([&Boxes](QWidget*, const QString& Text) { Boxes << Text; });
  W.SetOpener([&Boxes](const QUrl& Url) {
    Boxes << QStringLiteral("asked to open ") + Url.toString();
    return false;
  });
  W.SetDirectoryDialog([](QWidget*, const QString&) { return std::optional<QString>(); });

  // The pointer away from the window, so no hint replaces the status line.
  QCursor::setPos(0, 0);
  if (Size == QLatin1String("readme")) {
    W.move(200, 200);
    W.resize(kWidth, kHeight);
  } else {
    W.move(0, 0);
  }
  W.show();
  W.activateWindow();
  if (!WaitFor([&W] { return W.windowHandle() && W.windowHandle()->isExposed(); })) {
    Fail(QStringLiteral("the window was never shown"));
    return 1;
  }
  // Without a window manager activation may not come; the selections below do not need it.
  if (!WaitFor([&W] { return W.isActiveWindow(); })) Fail(QStringLiteral("the window is not active"));
  // Its layout keeps the window at its smallest size.
  if (Size == QLatin1String("minimum")) W.resize(1, 1);

  W.ed_Directory->setText(Args[1]);
  W.btn_Execute->click();
  if (!Boxes.isEmpty()) {
    Fail(Boxes.join(QLatin1Char('\n')));
    return 1;
  }
  QTreeWidgetItem* Row = FindRow(*W.lv_Files, Args.value(3));
  if (!Row) {
    Fail(Args.size() > 3 ? QStringLiteral("no row %1").arg(Args[3])
                         : QStringLiteral("no row with synchronisation errors"));
    return 1;
  }
  W.lv_Files->setCurrentItem(Row);
  W.lv_Files->scrollToItem(Row);
  // The error list keeps the focus: leaving it blanks the positions of its selected error.
  W.lv_SynchroErrors->setFocus(Qt::TabFocusReason);
  if (QTreeWidgetItem* First = W.lv_SynchroErrors->topLevelItem(0)) W.lv_SynchroErrors->setCurrentItem(First);
  Settle();
  if (W.lv_SynchroErrors->topLevelItemCount() > 0 && W.lbl_SynchroLast->text().isEmpty()) {
    Fail(QStringLiteral("the selected error shows no positions"));
    return 1;
  }

  if (!W.grab().save(Args[2])) {
    Fail(QStringLiteral("cannot write %1").arg(Args[2]));
    return 1;
  }
  return 0;
}

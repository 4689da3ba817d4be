/*
 * Filters every event of the application: Enter or Leave on a widget of the window, and mouse
 * moves over the files list's viewport, restart a single-shot zero-interval timer, so Track runs
 * once the queued events are handled. Track finds the deepest visible widget under the pointer,
 * takes a files list row's status tip or the nearest status tip up the parents, and hands it on
 * only when its part after the first "|" changed. While a run pumps events outside a modal box,
 * Track only marks the hint pending for ShowPending. Tool tip events in the window are swallowed.
 */
#include "HintTracker.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTreeWidget>

namespace velorin {

QString LongHint(const QString& Hint) {
  // "a|b|c" gives "b|c"; a hint without "|" is shown whole.
  const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
  return Bar < 0 ? Hint : Hint.mid(Bar + 1);
}

THintTracker::THintTracker(QWidget* Window, QTreeWidget* Files, TShowHint ShowHint)
    : FWindow(Window), FFiles(Files), FShowHint(std::move(ShowHint)) {
  // Tracked once the events that moved the pointer are all handled.
  FTimer.setSingleShot(true);
  FTimer.setInterval(0);
  connect(&FTimer, &QTimer::timeout, this, [this] { Track(); });
  qApp->installEventFilter(this);
}

THintTracker::~THintTracker() { qApp->removeEventFilter(this); }

void THintTracker::ShowPending() {
  if (FPending) FTimer.start();
}

void THintTracker::Track() {
  if (FPumping && !QApplication::activeModalWidget()) {
    FPending = true;
    return;
  }
  FPending = false;
  if (!FWindow->underMouse()) return;
  QWidget* Under = FWindow;
  // Each pass goes one level down, to the first child under the pointer; it ends when no child is.
  for (bool Deeper = true; Deeper;) {
    Deeper = false;
    for (QObject* Child : Under->children()) {
      auto* W = qobject_cast<QWidget*>(Child);
      if (W && !W->isWindow() && W->isVisible() && W->underMouse()) {
        Under = W;
        Deeper = true;
        break;
      }
    }
  }
  QString Hint;
  // A marked row of the files list says what its mark stands for.
  if (Under == FFiles->viewport())
    if (const QTreeWidgetItem* Row = FFiles->itemAt(FFilesPointer)) Hint = Row->statusTip(0);
  // The climb stops at the first status tip, or at a window, so it never leaves the window.
  for (QWidget* W = Hint.isEmpty() ? Under : nullptr; W; W = W->isWindow() ? nullptr : W->parentWidget())
    if (!W->statusTip().isEmpty()) {
      Hint = W->statusTip();
      break;
    }
  // Hints that differ only before their first "|" count as the same and are not shown again.
  if (LongHint(Hint) == LongHint(FHint)) return;
  FHint = Hint;
  FShowHint(Hint);
}

bool THintTracker::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
      if (auto* W = qobject_cast<QWidget*>(Watched); W && W->window() == FWindow) FTimer.start();
      break;
    case QEvent::MouseMove:
      if (Watched == FFiles->viewport()) {
        FFilesPointer = static_cast<QMouseEvent*>(Event)->position().toPoint();
        FTimer.start();
      }
      break;
    case QEvent::ToolTip:
      // Hints go to the status line only, never into a pop-up.
      if (auto* W = qobject_cast<QWidget*>(Watched); W && W->window() == FWindow) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace velorin

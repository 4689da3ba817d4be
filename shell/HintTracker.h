#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>

class QTreeWidget;
class QWidget;

namespace velorin {

// The status line shows the part of a hint after its first "|".
QString LongHint(const QString& Hint);

// Hands the hint of the control under the pointer in a window, or of its nearest enclosing
// control that has one, to the status line when it changes, once the window is idle; a marked row
// of the files list gives its own. Hints never pop up as tool tips. Watches every event of the
// application from its creation to its end.
class THintTracker : public QObject {
 public:
  using TShowHint = std::function<void(const QString& Hint)>;

  THintTracker(QWidget* Window, QTreeWidget* Files, TShowHint ShowHint);
  ~THintTracker() override;
  THintTracker(const THintTracker&) = delete;
  THintTracker& operator=(const THintTracker&) = delete;

  // While a run pumps events the hints wait, unless a modal box runs its own loop inside that
  // pump.
  void SetPumping(bool Pumping) { FPumping = Pumping; }
  // Shows the hint of where the pointer moved while the hints waited.
  void ShowPending();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Track();

  QWidget* FWindow;
  QTreeWidget* FFiles;
  TShowHint FShowHint;
  bool FPumping = false;
  bool FPending = false;
  QTimer FTimer;
  // The hint last shown.
  QString FHint;
  // Where the pointer last moved over the files list, for the hint of the row under it.
  QPoint FFilesPointer;
};

}  // namespace velorin

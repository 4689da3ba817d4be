// The main window on a small screen: 1600 x 1000 pixels shown at twice the size (the test's
// environment sets QT_SCALE_FACTOR=2), so 800 x 500 are left for the window.

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "MainForm.h"
#include "WindowTestSupport.h"

using namespace velorin;

class MainFormScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  // The window opens within the screen's free area and can be made smaller still.
  void firstSizeFitsTheScreen() {
    TWindow T;
    Tfrm_Main& W = T.W;
    const QRect Available = W.screen()->availableGeometry();
    QCOMPARE(Available.size(), QSize(800, 500));
    QVERIFY2(
        W.frameGeometry().height() <= Available.height() && W.frameGeometry().width() <= Available.width(),
        qPrintable(QStringLiteral("%1 x %2").arg(W.frameGeometry().width()).arg(W.frameGeometry().height())));
    QVERIFY2(W.minimumHeight() < Available.height(), qPrintable(QString::number(W.minimumHeight())));
  }
};

QTEST_MAIN(MainFormScreenTest)
#include "MainFormScreenTest.moc"

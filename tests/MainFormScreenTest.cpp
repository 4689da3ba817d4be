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

  void cleanup() { RestoreEnglishTexts(); }

  // In each language the window opens within the screen's free area and can be made smaller
  // still, with room left for the frame a window manager adds.
  void firstSizeFitsTheScreen_data() {
    QTest::addColumn<QString>("Locale");
    for (const char* Locale : {"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}) QTest::newRow(Locale) << Locale;
  }
  void firstSizeFitsTheScreen() {
    QFETCH(QString, Locale);
    LoadShippedTexts(Locale);
    TWindow T;
    Tfrm_Main& W = T.W;
    const QRect Available = W.screen()->availableGeometry();

    QCOMPARE(Available.size(), QSize(800, 500));
    QVERIFY2(
        W.frameGeometry().height() <= Available.height() && W.frameGeometry().width() <= Available.width(),
        qPrintable(QStringLiteral("%1 x %2").arg(W.frameGeometry().width()).arg(W.frameGeometry().height())));
    // A title bar and borders of about 30 pixels at this scale.
    constexpr int kFrame = 30;
    QVERIFY2(W.minimumSizeHint().height() + kFrame <= Available.height(),
             qPrintable(QString::number(W.minimumSizeHint().height())));
    QVERIFY2(W.minimumSizeHint().width() + kFrame <= Available.width(),
             qPrintable(QString::number(W.minimumSizeHint().width())));
  }
};

QTEST_MAIN(MainFormScreenTest)
#include "MainFormScreenTest.moc"

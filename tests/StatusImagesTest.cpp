// The files list's state pictures at ratios 1 and 2: size, transparency around the box, sharp
// pixels, the fill, the last-frame band and the shifted lower part of a broken box.

#include <QIcon>
#include <QImage>
#include <QTest>

#include "StatusImages.h"

using namespace velorin;

namespace {

// The colour of logical pixel (X, Y): its first physical pixel.
QRgb LogicalPixel(const QImage& Image, int Ratio, int X, int Y) { return Image.pixel(X * Ratio, Y * Ratio); }

// The leftmost drawn column of a row, -1 for an empty row.
int LeftEdge(const QImage& Image, int Ratio, int Y) {
  for (int X = 0; X < 16; ++X)
    if (qAlpha(LogicalPixel(Image, Ratio, X, Y)) != 0) return X;
  return -1;
}

}  // namespace

class TStatusImagesTest : public QObject {
  Q_OBJECT

 private slots:
  void Pictures_data() {
    QTest::addColumn<int>("Index");
    QTest::addColumn<int>("Ratio");
    QTest::addColumn<bool>("Fine");
    QTest::addColumn<bool>("Band");
    QTest::addColumn<bool>("Broken");
    for (const int Ratio : {1, 2}) {
      const QByteArray Suffix = " @" + QByteArray::number(Ratio) + "x";
      QTest::newRow("fine" + Suffix) << 0 << Ratio << true << false << false;
      QTest::newRow("last frame" + Suffix) << 1 << Ratio << false << true << false;
      QTest::newRow("sync errors" + Suffix) << 2 << Ratio << false << false << true;
      QTest::newRow("both" + Suffix) << 3 << Ratio << false << true << true;
    }
  }

  void Pictures() {
    QFETCH(int, Index);
    QFETCH(int, Ratio);
    QFETCH(bool, Fine);
    QFETCH(bool, Band);
    QFETCH(bool, Broken);
    const QPixmap Pixmap = StateImage(Index, Ratio);
    QCOMPARE(Pixmap.size(), QSize(16 * Ratio, 16 * Ratio));
    QCOMPARE(Pixmap.devicePixelRatio(), qreal(Ratio));
    const QImage Image = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);

    // Sharp: every physical pixel has the colour of its logical pixel, so no edge is blurred.
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        QCOMPARE(Image.pixel(X, Y), LogicalPixel(Image, Ratio, X / Ratio, Y / Ratio));
    for (const QPoint Corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
      QCOMPARE(qAlpha(LogicalPixel(Image, Ratio, Corner.x(), Corner.y())), 0);

    // Top edge and inside of the upper part.
    QCOMPARE(LogicalPixel(Image, Ratio, 7, 1), kStateOutline);
    QCOMPARE(LogicalPixel(Image, Ratio, 7, 3), Fine ? kStateFineFill : kStateHollowFill);
    // Bottom edge, the band's two rows and the row above them.
    QCOMPARE(LogicalPixel(Image, Ratio, 8, 14), kStateOutline);
    for (const int Y : {12, 13}) QCOMPARE(LogicalPixel(Image, Ratio, 8, Y) == kStateLastFrame, Band);
    QVERIFY(LogicalPixel(Image, Ratio, 8, 11) != kStateLastFrame);

    // The left edge of the upper and of the lower part: 3 for a whole box, two pixels apart for a
    // broken one, and in both parts an outline pixel.
    const int UpperLeft = LeftEdge(Image, Ratio, 3);
    const int LowerLeft = LeftEdge(Image, Ratio, 11);
    QCOMPARE(LowerLeft - UpperLeft, Broken ? 2 : 0);
    if (!Broken) QCOMPARE(UpperLeft, 3);
    QCOMPARE(LogicalPixel(Image, Ratio, UpperLeft, 3), kStateOutline);
    QCOMPARE(LogicalPixel(Image, Ratio, LowerLeft, 11), kStateOutline);
    QCOMPARE(LogicalPixel(Image, Ratio, LowerLeft + 9, 11), kStateOutline);
  }

  // The icon offers the sharp picture for each ratio, and the list gets one per state.
  void Icons() {
    const QIcon Icon = StateIcon(3);
    for (const int Ratio : {1, 2, 3}) {
      const QPixmap Pixmap = Icon.pixmap(QSize(16, 16), Ratio);
      QCOMPARE(Pixmap.size(), QSize(16 * Ratio, 16 * Ratio));
      QCOMPARE(Pixmap.toImage(), StateImage(3, Ratio).toImage());
    }
    const auto Icons = StateIcons();
    for (int Index = 0; Index < kStateImageCount; ++Index)
      QCOMPARE(Icons[static_cast<std::size_t>(Index)].pixmap(16).toImage(), StateImage(Index).toImage());
  }
};

QTEST_MAIN(TStatusImagesTest)
#include "StatusImagesTest.moc"

// The files list's state pictures at ratios 1 and 2: size, transparency around the box, sharp
// pixels, the fill, the last-frame band and the shifted lower part of a broken box; the findings
// mark over them, and the pictures of the findings' severities.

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

QImage Argb(const QPixmap& Pixmap) { return Pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Every physical pixel has the colour of its logical pixel, so no edge is blurred.
bool Sharp(const QImage& Image, int Ratio) {
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (Image.pixel(X, Y) != LogicalPixel(Image, Ratio, X / Ratio, Y / Ratio)) return false;
  return true;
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
    const QImage Image = Argb(Pixmap);
    QVERIFY(Sharp(Image, Ratio));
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

  // The mark sits in the top right square (9..15, 0..6) over the unchanged state picture: its
  // edge, its fill and a "!" of the worst severity's colours.
  void Marks_data() {
    QTest::addColumn<int>("Index");
    QTest::addColumn<int>("Ratio");
    QTest::addColumn<int>("Mark");
    for (const int Ratio : {1, 2, 3})
      for (int Index = 0; Index < kStateImageCount; ++Index) {
        const QByteArray Name = "state " + QByteArray::number(Index) + " @" + QByteArray::number(Ratio) + "x";
        QTest::newRow(Name + ", warning") << Index << Ratio << int(TFindingMark::Warning);
        QTest::newRow(Name + ", error") << Index << Ratio << int(TFindingMark::Error);
      }
  }
  void Marks() {
    QFETCH(int, Index);
    QFETCH(int, Ratio);
    QFETCH(int, Mark);
    const bool Error = Mark == int(TFindingMark::Error);
    const QImage Marked = Argb(StateImage(Index, Ratio, static_cast<TFindingMark>(Mark)));
    const QImage Plain = Argb(StateImage(Index, Ratio));
    QCOMPARE(Marked.size(), Plain.size());
    QVERIFY(Sharp(Marked, Ratio));
    const QRect Square(9, 0, 7, 7);
    for (int Y = 0; Y < 16; ++Y)
      for (int X = 0; X < 16; ++X)
        if (!Square.contains(X, Y))
          QCOMPARE(LogicalPixel(Marked, Ratio, X, Y), LogicalPixel(Plain, Ratio, X, Y));
    const QRgb Edge = Error ? kErrorEdge : kWarningEdge;
    const QRgb Fill = Error ? kErrorFill : kWarningFill;
    const QRgb Glyph = Error ? kLightGlyph : kDarkGlyph;
    for (const QPoint P : {QPoint(9, 0), QPoint(15, 0), QPoint(9, 6), QPoint(15, 6), QPoint(12, 0)})
      QCOMPARE(LogicalPixel(Marked, Ratio, P.x(), P.y()), Edge);
    for (const QPoint P : {QPoint(10, 1), QPoint(14, 5), QPoint(11, 3), QPoint(12, 4)})
      QCOMPARE(LogicalPixel(Marked, Ratio, P.x(), P.y()), Fill);
    for (const int Y : {1, 2, 3, 5}) QCOMPARE(LogicalPixel(Marked, Ratio, 12, Y), Glyph);
  }

  void MarkOfFindings_data() {
    QTest::addColumn<QList<int>>("Severities");
    QTest::addColumn<int>("Mark");
    const int Info = int(TSeverity::Info), Warning = int(TSeverity::Warning), Error = int(TSeverity::Error);
    QTest::newRow("none") << QList<int>{} << int(TFindingMark::None);
    QTest::newRow("infos") << QList<int>{Info, Info} << int(TFindingMark::None);
    QTest::newRow("a warning") << QList<int>{Info, Warning} << int(TFindingMark::Warning);
    QTest::newRow("error after warning") << QList<int>{Warning, Info, Error} << int(TFindingMark::Error);
    QTest::newRow("warning after error") << QList<int>{Error, Warning} << int(TFindingMark::Error);
  }
  void MarkOfFindings() {
    QFETCH(QList<int>, Severities);
    QFETCH(int, Mark);
    std::vector<TFinding> Findings;
    for (const int S : Severities) {
      Findings.emplace_back();
      Findings.back().Severity = static_cast<TSeverity>(S);
    }
    QCOMPARE(int(FindingMark(Findings)), Mark);
  }

  // Severity pictures: sharp, transparent in the corners, symmetric about the middle, an edge
  // around the fill, and the glyph in the middle column where each shape has it.
  void Severities_data() {
    QTest::addColumn<int>("Severity");
    QTest::addColumn<int>("Ratio");
    QTest::addColumn<QRgb>("Edge");
    QTest::addColumn<QRgb>("Fill");
    QTest::addColumn<QRgb>("Glyph");
    QTest::addColumn<QList<int>>("GlyphRows");  // rows of column 7 that are glyph
    for (const int Ratio : {1, 2, 3}) {
      const QByteArray Suffix = " @" + QByteArray::number(Ratio) + "x";
      QTest::newRow("error" + Suffix) << int(TSeverity::Error) << Ratio << kErrorEdge << kErrorFill
                                      << kLightGlyph << QList<int>{6, 7, 8, 9};
      QTest::newRow("warning" + Suffix) << int(TSeverity::Warning) << Ratio << kWarningEdge << kWarningFill
                                        << kDarkGlyph << QList<int>{5, 6, 7, 8, 9, 11, 12};
      QTest::newRow("info" + Suffix) << int(TSeverity::Info) << Ratio << kInfoEdge << kInfoFill << kLightGlyph
                                     << QList<int>{3, 4, 6, 7, 8, 9, 10, 11};
    }
  }
  void Severities() {
    QFETCH(int, Severity);
    QFETCH(int, Ratio);
    QFETCH(QRgb, Edge);
    QFETCH(QRgb, Fill);
    QFETCH(QRgb, Glyph);
    QFETCH(QList<int>, GlyphRows);
    const QPixmap Pixmap = SeverityImage(static_cast<TSeverity>(Severity), Ratio);
    QCOMPARE(Pixmap.size(), QSize(16 * Ratio, 16 * Ratio));
    QCOMPARE(Pixmap.devicePixelRatio(), qreal(Ratio));
    const QImage Image = Argb(Pixmap);
    QVERIFY(Sharp(Image, Ratio));
    for (const QPoint Corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
      QCOMPARE(qAlpha(LogicalPixel(Image, Ratio, Corner.x(), Corner.y())), 0);
    for (int Y = 0; Y < 16; ++Y)
      for (int X = 0; X < 8; ++X)
        QCOMPARE(LogicalPixel(Image, Ratio, X, Y), LogicalPixel(Image, Ratio, 15 - X, Y));
    const int Left = LeftEdge(Image, Ratio, 8);
    QCOMPARE(Left, Severity == int(TSeverity::Warning) ? 4 : 1);
    QCOMPARE(LogicalPixel(Image, Ratio, Left, 8), Edge);
    QCOMPARE(LogicalPixel(Image, Ratio, Left + 1, 8), Fill);
    QCOMPARE(LogicalPixel(Image, Ratio, 4, 12), Fill);
    for (int Y = 3; Y <= 12; ++Y)
      QCOMPARE(LogicalPixel(Image, Ratio, 7, Y), GlyphRows.contains(Y) ? Glyph : Fill);
  }

  // The icons offer the sharp picture for each ratio.
  void MarkedAndSeverityIcons() {
    for (const int Ratio : {1, 2, 3}) {
      QCOMPARE(StateIcon(2, TFindingMark::Warning).pixmap(QSize(16, 16), Ratio).toImage(),
               StateImage(2, Ratio, TFindingMark::Warning).toImage());
      for (const TSeverity Severity : {TSeverity::Info, TSeverity::Warning, TSeverity::Error})
        QCOMPARE(SeverityIcon(Severity).pixmap(QSize(16, 16), Ratio).toImage(),
                 SeverityImage(Severity, Ratio).toImage());
    }
    const auto Icons = StateIcons(TFindingMark::Error);
    for (int Index = 0; Index < kStateImageCount; ++Index)
      QCOMPARE(Icons[static_cast<std::size_t>(Index)].pixmap(16).toImage(),
               StateImage(Index, 1, TFindingMark::Error).toImage());
  }
};

QTEST_MAIN(TStatusImagesTest)
#include "StatusImagesTest.moc"

// velorin-make-icons DIR: draws the program icon (a waveform on a blue tile with a green check
// badge) as DIR/velorin-N.png for every size in kSizes. The PNGs are committed in shell/icons/, so
// this runs only when the picture changes:
//
//   cmake --build build --target velorin-make-icons && build/packaging/velorin-make-icons shell/icons
//
// Each size is drawn on its own pixel grid rather than scaled from the largest: the waveform's
// bars sit on whole pixels and the small sizes keep fewer, wider bars, so they stay sharp at 16 px.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

const QColor kTileTop(0x3D, 0x7B, 0xD9);
const QColor kTileBottom(0x1F, 0x4E, 0x9E);
const QColor kWave(0xFF, 0xFF, 0xFF);
const QColor kBadge(0x2B, 0xB6, 0x4A);
const QColor kCheck(0xFF, 0xFF, 0xFF);

// The layout of one size, in pixels of that size.
struct TLayout {
  double Margin;             // transparent border around the tile
  double Radius;             // corner radius of the tile
  std::vector<int> Heights;  // bar heights, left to right
  int BarWidth;
  int BarGap;
  int BarLeft;
  int WaveCentreY;  // bars are centred on this row
  double BadgeRadius;
  double BadgeCentre;  // x and y of the badge's centre
  double Ring;         // tile-coloured ring that separates the badge from the bars
  double CheckWidth;
  bool RoundBars;  // rounded bar ends need more than a few pixels to read as round
  // The check as whole pixels ('#'), top row first, and where its top-left pixel goes; without it
  // the check is a stroked path, which blurs below about 32 px.
  std::vector<const char*> CheckPixels = {};
  QPoint CheckAt = {};
};

TLayout LayoutFor(int Size) {
  switch (Size) {
    case 16:
      return {.Margin = 0,
              .Radius = 3,
              .Heights = {4, 8, 6},
              .BarWidth = 2,
              .BarGap = 1,
              .BarLeft = 2,
              .WaveCentreY = 6,
              .BadgeRadius = 4.5,
              .BadgeCentre = 11.5,
              .Ring = 1,
              .CheckWidth = 0,
              .RoundBars = false,
              .CheckPixels = {"......#",  //
                              ".....##",  //
                              "#...##.",  //
                              "##.##..",  //
                              ".###...",  //
                              "..#...."},
              .CheckAt = {8, 9}};
    case 24:
      return {.Margin = 1,
              .Radius = 4,
              .Heights = {5, 11, 8, 12, 6},
              .BarWidth = 2,
              .BarGap = 1,
              .BarLeft = 3,
              .WaveCentreY = 9,
              .BadgeRadius = 6,
              .BadgeCentre = 16.5,
              .Ring = 1.5,
              .CheckWidth = 0,
              .RoundBars = false,
              .CheckPixels = {".......##",  //
                              "......##.",  //
                              ".....##..",  //
                              "##..##...",  //
                              ".####....",  //
                              "..##....."},
              .CheckAt = {12, 13}};
    case 32:
      return {.Margin = 1,
              .Radius = 5,
              .Heights = {6, 14, 10, 17, 8},
              .BarWidth = 3,
              .BarGap = 1,
              .BarLeft = 4,
              .WaveCentreY = 12,
              .BadgeRadius = 8,
              .BadgeCentre = 21,
              .Ring = 1.5,
              .CheckWidth = 2.6,
              .RoundBars = false};
    default: {
      // From 48 px up: nine bars on a 256-unit design, each rounded to whole pixels.
      const double U = Size / 256.0;
      auto Px = [U](double Units) { return static_cast<int>(std::lround(Units * U)); };
      std::vector<int> Heights;
      for (const double H : {40.0, 84.0, 132.0, 176.0, 112.0, 152.0, 96.0, 60.0, 36.0})
        Heights.push_back(Px(H));
      return {.Margin = 8 * U,
              .Radius = 44 * U,
              .Heights = Heights,
              .BarWidth = Px(12),
              .BarGap = Px(8),
              .BarLeft = Px(42),
              .WaveCentreY = Px(112),
              .BadgeRadius = 56 * U,
              .BadgeCentre = 180 * U,
              .Ring = 10 * U,
              .CheckWidth = 17 * U,
              .RoundBars = true};
    }
  }
}

QImage DrawIcon(int Size) {
  const TLayout L = LayoutFor(Size);
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);

  const QRectF Tile(L.Margin, L.Margin, Size - 2 * L.Margin, Size - 2 * L.Margin);
  QLinearGradient Fill(Tile.topLeft(), Tile.bottomLeft());
  Fill.setColorAt(0, kTileTop);
  Fill.setColorAt(1, kTileBottom);
  P.setBrush(Fill);
  QPainterPath TilePath;
  TilePath.addRoundedRect(Tile, L.Radius, L.Radius);
  P.drawPath(TilePath);
  // The badge's ring may reach the tile's edge; it never paints past it.
  P.setClipPath(TilePath);

  // Bars on whole pixels, so their sides stay sharp; the badge covers the right ones' lower ends.
  P.setBrush(kWave);
  int X = L.BarLeft;
  for (const int H : L.Heights) {
    const int Top = L.WaveCentreY - H / 2;
    const QRect Bar(X, Top, L.BarWidth, H);
    if (L.RoundBars) {
      P.drawRoundedRect(Bar, L.BarWidth / 2.0, L.BarWidth / 2.0);
    } else {
      P.drawRect(Bar);
    }
    X += L.BarWidth + L.BarGap;
  }

  // The badge: a ring in the tile's colour cuts it free of the bars, then the disc and the check.
  const QPointF C(L.BadgeCentre, L.BadgeCentre);
  P.setBrush(Fill);
  P.drawEllipse(C, L.BadgeRadius + L.Ring, L.BadgeRadius + L.Ring);
  P.setBrush(kBadge);
  P.drawEllipse(C, L.BadgeRadius, L.BadgeRadius);

  if (!L.CheckPixels.empty()) {
    P.setRenderHint(QPainter::Antialiasing, false);
    for (int Row = 0; Row < static_cast<int>(L.CheckPixels.size()); ++Row) {
      for (int Col = 0; L.CheckPixels[Row][Col] != '\0'; ++Col) {
        if (L.CheckPixels[Row][Col] == '#')
          P.fillRect(L.CheckAt.x() + Col, L.CheckAt.y() + Row, 1, 1, kCheck);
      }
    }
  } else {
    const double R = L.BadgeRadius;
    QPainterPath Check;
    Check.moveTo(C + QPointF(-0.5 * R, 0.02 * R));
    Check.lineTo(C + QPointF(-0.12 * R, 0.4 * R));
    Check.lineTo(C + QPointF(0.52 * R, -0.36 * R));
    P.setPen(QPen(kCheck, L.CheckWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Qt::NoBrush);
    P.drawPath(Check);
  }
  return Image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velorin-make-icons DIR\n");
    return 2;
  }
  const QDir Dir(QString::fromLocal8Bit(argv[1]));
  for (const int Size : kSizes) {
    const QString File = Dir.filePath(QStringLiteral("velorin-%1.png").arg(Size));
    if (!DrawIcon(Size).save(File)) {
      std::fprintf(stderr, "velorin-make-icons: cannot write %s\n", qPrintable(File));
      return 1;
    }
  }
  return 0;
}

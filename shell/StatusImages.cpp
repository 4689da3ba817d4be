#include "StatusImages.h"

#include <QColor>
#include <QPainter>
#include <QRect>

namespace velorin {

namespace {

constexpr int kSide = 16;

// The whole box: 10 x 14 pixels, centred horizontally.
constexpr QRect kBox(3, 1, 10, 14);
// A broken box keeps its rows but its upper part ends at row kTopEnd and its lower part starts at row
// kBottomStart, with the zig-zag in between; the parts move one pixel left and right of the whole
// box, so the lower one sits two pixels right of the upper one and the picture stays centred.
constexpr int kTopEnd = 5;
constexpr int kBottomStart = 8;
constexpr int kBreakShift = 1;
// The last-frame band lines the inside of the bottom edge.
constexpr int kBandHeight = 2;

void FillRect(QPainter& Painter, const QRect& Rect, QRgb Colour) { Painter.fillRect(Rect, QColor(Colour)); }

// A 1-pixel outline around Rect with Fill inside.
void DrawFilledBox(QPainter& Painter, const QRect& Rect, QRgb Fill) {
  FillRect(Painter, Rect, kStateOutline);
  FillRect(Painter, Rect.adjusted(1, 1, -1, -1), Fill);
}

void DrawBand(QPainter& Painter, const QRect& Box) {
  const QRect Inside = Box.adjusted(1, 1, -1, -1);
  FillRect(Painter, QRect(Inside.left(), Inside.bottom() - kBandHeight + 1, Inside.width(), kBandHeight),
           kStateLastFrame);
}

// The box torn across a little above the middle: the upper part, open at the bottom, the lower part,
// open at the top and shifted right, and between them a dotted zig-zag (one pixel in alternate rows
// of the gap) where they used to meet. Returns the lower part's box, for the band.
QRect DrawBrokenBox(QPainter& Painter) {
  const QRect Upper = kBox.translated(-kBreakShift, 0);
  const QRect Lower = kBox.translated(kBreakShift, 0);
  const int GapTop = kTopEnd + 1;
  const int GapHeight = kBottomStart - GapTop;
  const QRect UpperPart(Upper.topLeft(), QPoint(Upper.right(), kTopEnd));
  const QRect LowerPart(QPoint(Lower.left(), kBottomStart), Lower.bottomRight());
  FillRect(Painter, UpperPart, kStateOutline);
  FillRect(Painter, UpperPart.adjusted(1, 1, -1, 0), kStateHollowFill);
  FillRect(Painter, LowerPart, kStateOutline);
  FillRect(Painter, LowerPart.adjusted(1, 0, -1, -1), kStateHollowFill);
  // The paper the two parts share stays under the zig-zag; beside it the gap is see-through.
  FillRect(Painter, QRect(Lower.left(), GapTop, Upper.right() - Lower.left() + 1, GapHeight),
           kStateHollowFill);
  for (int X = Upper.left(); X <= Lower.right(); ++X)
    FillRect(Painter, QRect(X, GapTop + X % GapHeight, 1, 1), kStateOutline);
  return Lower;
}

}  // namespace

QPixmap StateImage(int Index, qreal DevicePixelRatio) {
  const int Physical = qRound(kSide * DevicePixelRatio);
  QPixmap Result(Physical, Physical);
  Result.setDevicePixelRatio(DevicePixelRatio);
  Result.fill(Qt::transparent);
  QPainter Painter(&Result);
  Painter.setRenderHint(QPainter::Antialiasing, false);
  switch (Index) {
    case 0:
      DrawFilledBox(Painter, kBox, kStateFineFill);
      break;
    case 1:
      DrawFilledBox(Painter, kBox, kStateHollowFill);
      DrawBand(Painter, kBox);
      break;
    case 2:
    case 3: {
      const QRect Lower = DrawBrokenBox(Painter);
      if (Index == 3) DrawBand(Painter, Lower);
      break;
    }
    default:
      break;
  }
  return Result;
}

QIcon StateIcon(int Index) {
  QIcon Icon;
  for (const qreal Ratio : {1.0, 2.0, 3.0}) Icon.addPixmap(StateImage(Index, Ratio));
  return Icon;
}

std::array<QIcon, kStateImageCount> StateIcons() {
  std::array<QIcon, kStateImageCount> Icons;
  for (int Index = 0; Index < kStateImageCount; ++Index)
    Icons[static_cast<std::size_t>(Index)] = StateIcon(Index);
  return Icons;
}

}  // namespace velorin

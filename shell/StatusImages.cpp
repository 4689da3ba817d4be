#include "StatusImages.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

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

// The mark: a square in the top right corner, clear of the last-frame band at the bottom.
constexpr QRect kMark(9, 0, 7, 7);

// A transparent 16 x 16 picture at the ratio, and a painter that draws on it in logical pixels.
QPixmap BlankImage(qreal DevicePixelRatio) {
  const int Physical = qRound(kSide * DevicePixelRatio);
  QPixmap Result(Physical, Physical);
  Result.setDevicePixelRatio(DevicePixelRatio);
  Result.fill(Qt::transparent);
  return Result;
}

// A disc of Diameter pixels with its bounding square at Origin, one whole-pixel span per row,
// symmetric about both middle lines.
void FillDisc(QPainter& Painter, QPoint Origin, int Diameter, QRgb Colour) {
  const double Radius = Diameter / 2.0;
  for (int Y = 0; Y < Diameter; ++Y) {
    const double Dy = Y + 0.5 - Radius;
    const int Half = static_cast<int>(std::lround(std::sqrt(Radius * Radius - Dy * Dy)));
    const int Left = static_cast<int>(Radius) - Half;
    FillRect(Painter, QRect(Origin.x() + Left, Origin.y() + Y, 2 * Half, 1), Colour);
  }
}

// The warning triangle standing on row 14, two pixels wide at its top (row 1) and one pixel wider
// on each side every second row; the edge is one pixel wide and closes the base.
void DrawTriangle(QPainter& Painter) {
  constexpr int kTop = 1;
  constexpr int kBase = 14;
  for (int Y = kTop; Y <= kBase; ++Y) {
    const int Half = (Y - kTop) / 2 + 1;
    FillRect(Painter, QRect(kSide / 2 - Half, Y, 2 * Half, 1), kWarningEdge);
    if (Y < kBase && Half > 1)
      FillRect(Painter, QRect(kSide / 2 - Half + 1, Y, 2 * Half - 2, 1), kWarningFill);
  }
}

void DrawMark(QPainter& Painter, TFindingMark Mark) {
  if (Mark == TFindingMark::None) return;
  const bool Error = Mark == TFindingMark::Error;
  FillRect(Painter, kMark, Error ? kErrorEdge : kWarningEdge);
  FillRect(Painter, kMark.adjusted(1, 1, -1, -1), Error ? kErrorFill : kWarningFill);
  // "!": three pixels of stroke, a gap and the dot, down the middle column.
  const QRgb Glyph = Error ? kLightGlyph : kDarkGlyph;
  const int X = kMark.center().x();
  FillRect(Painter, QRect(X, kMark.top() + 1, 1, 3), Glyph);
  FillRect(Painter, QRect(X, kMark.bottom() - 1, 1, 1), Glyph);
}

}  // namespace

TFindingMark FindingMark(const std::vector<TFinding>& Findings) {
  TFindingMark Mark = TFindingMark::None;
  for (const TFinding& F : Findings) {
    if (F.Severity == TSeverity::Error) return TFindingMark::Error;
    if (F.Severity == TSeverity::Warning) Mark = TFindingMark::Warning;
  }
  return Mark;
}

QPixmap StateImage(int Index, qreal DevicePixelRatio, TFindingMark Mark) {
  QPixmap Result = BlankImage(DevicePixelRatio);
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
  DrawMark(Painter, Mark);
  return Result;
}

QIcon StateIcon(int Index, TFindingMark Mark) {
  QIcon Icon;
  for (const qreal Ratio : {1.0, 2.0, 3.0}) Icon.addPixmap(StateImage(Index, Ratio, Mark));
  return Icon;
}

std::array<QIcon, kStateImageCount> StateIcons(TFindingMark Mark) {
  std::array<QIcon, kStateImageCount> Icons;
  for (int Index = 0; Index < kStateImageCount; ++Index)
    Icons[static_cast<std::size_t>(Index)] = StateIcon(Index, Mark);
  return Icons;
}

QPixmap SeverityImage(TSeverity Severity, qreal DevicePixelRatio) {
  QPixmap Result = BlankImage(DevicePixelRatio);
  QPainter Painter(&Result);
  Painter.setRenderHint(QPainter::Antialiasing, false);
  // Discs of 14 pixels with a one-pixel edge, centred like the state pictures' box.
  constexpr QPoint kDisc(1, 1);
  constexpr int kDiameter = 14;
  switch (Severity) {
    case TSeverity::Error:
      FillDisc(Painter, kDisc, kDiameter, kErrorEdge);
      FillDisc(Painter, kDisc + QPoint(1, 1), kDiameter - 2, kErrorFill);
      // A cross of 2 x 2 squares stepping one pixel along both diagonals.
      for (int I = 0; I < 5; ++I) {
        FillRect(Painter, QRect(5 + I, 5 + I, 2, 2), kLightGlyph);
        FillRect(Painter, QRect(9 - I, 5 + I, 2, 2), kLightGlyph);
      }
      break;
    case TSeverity::Warning:
      DrawTriangle(Painter);
      FillRect(Painter, QRect(7, 5, 2, 5), kDarkGlyph);
      FillRect(Painter, QRect(7, 11, 2, 2), kDarkGlyph);
      break;
    case TSeverity::Info:
      FillDisc(Painter, kDisc, kDiameter, kInfoEdge);
      FillDisc(Painter, kDisc + QPoint(1, 1), kDiameter - 2, kInfoFill);
      FillRect(Painter, QRect(7, 3, 2, 2), kLightGlyph);
      FillRect(Painter, QRect(7, 6, 2, 6), kLightGlyph);
      break;
  }
  return Result;
}

QIcon SeverityIcon(TSeverity Severity) {
  QIcon Icon;
  for (const qreal Ratio : {1.0, 2.0, 3.0}) Icon.addPixmap(SeverityImage(Severity, Ratio));
  return Icon;
}

}  // namespace velorin

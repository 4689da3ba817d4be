#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRgb>
#include <array>
#include <vector>

#include "Findings.h"

namespace velorin {

// The pictures of the files list, one per state index of a tested file (see TResultRow::StateIndex):
// 0 no problem, 1 last-frame problem only, 2 synchronisation errors only, 3 both.
inline constexpr int kStateImageCount = 4;

// Colours of the pictures; everything not drawn stays transparent.
inline constexpr QRgb kStateOutline = qRgb(0x00, 0x00, 0x00);     // box outline and the break's zig-zag
inline constexpr QRgb kStateFineFill = qRgb(0x22, 0xE0, 0x22);    // inside of a file without problems
inline constexpr QRgb kStateHollowFill = qRgb(0xFF, 0xFF, 0xFF);  // inside of a file with a problem, so
                                                                  // the box reads on dark themes too
inline constexpr QRgb kStateLastFrame = qRgb(0xE0, 0x00, 0x00);   // band marking a bad last frame

// The mark over a state picture of a file whose findings hold a problem: a small square with "!"
// in the top right corner, in the colour of the worst severity among them. The state picture
// itself, and so the state index, stays what the row says.
enum class TFindingMark { None, Warning, Error };

// The mark for a file's findings: Error for an error among them, else Warning for a warning.
TFindingMark FindingMark(const std::vector<TFinding>& Findings);

// Colours of the severity pictures and marks: each shape has a darker edge around its fill, and a
// glyph that reads on the fill.
inline constexpr QRgb kErrorFill = qRgb(0xD8, 0x1E, 0x1E);
inline constexpr QRgb kErrorEdge = qRgb(0x8C, 0x00, 0x00);
inline constexpr QRgb kWarningFill = qRgb(0xFF, 0xC0, 0x1E);
inline constexpr QRgb kWarningEdge = qRgb(0x8C, 0x5A, 0x00);
inline constexpr QRgb kInfoFill = qRgb(0x1E, 0x64, 0xD2);
inline constexpr QRgb kInfoEdge = qRgb(0x0A, 0x32, 0x80);
inline constexpr QRgb kLightGlyph = qRgb(0xFF, 0xFF, 0xFF);  // on the error and info fills
inline constexpr QRgb kDarkGlyph = qRgb(0x00, 0x00, 0x00);   // on the warning fill

// The picture for a state index as a transparent 16 x 16 pixmap in logical pixels, drawn for the
// given device pixel ratio (physical size 16 * ratio), with Mark over it. Every shape is a
// whole-pixel rectangle, so it stays sharp at any ratio. An index outside 0..3 gives a blank
// picture (the mark alone). Needs a QGuiApplication.
QPixmap StateImage(int Index, qreal DevicePixelRatio = 1.0, TFindingMark Mark = TFindingMark::None);

// The picture for a state index at ratios 1, 2 and 3, so a view picks the sharp one for its screen.
QIcon StateIcon(int Index, TFindingMark Mark = TFindingMark::None);

// The four icons indexed by state with one mark, for the files list to build once and keep.
std::array<QIcon, kStateImageCount> StateIcons(TFindingMark Mark = TFindingMark::None);

// The picture of a finding's severity, 16 x 16 like the state pictures and as sharp: a red disc
// with a white cross for an error, an amber triangle with a black "!" for a warning, a blue disc
// with a white "i" for an info.
QPixmap SeverityImage(TSeverity Severity, qreal DevicePixelRatio = 1.0);

// The severity picture at ratios 1, 2 and 3.
QIcon SeverityIcon(TSeverity Severity);

}  // namespace velorin

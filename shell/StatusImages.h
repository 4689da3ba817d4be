#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRgb>
#include <array>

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

// The picture for a state index as a transparent 16 x 16 pixmap in logical pixels, drawn for the
// given device pixel ratio (physical size 16 * ratio). Every shape is a whole-pixel rectangle, so it
// stays sharp at any ratio. An index outside 0..3 gives a blank picture. Needs a QGuiApplication.
QPixmap StateImage(int Index, qreal DevicePixelRatio = 1.0);

// The picture for a state index at ratios 1, 2 and 3, so a view picks the sharp one for its screen.
QIcon StateIcon(int Index);

// The four icons indexed by state, for the files list to build once and keep.
std::array<QIcon, kStateImageCount> StateIcons();

}  // namespace velorin

#pragma once

#include <QIcon>

namespace velorin {

// The program's icon (a waveform with a check mark) at every size drawn for it, 16 to 256 pixels,
// from the program's resources; a view picks the size nearest the one it needs. Needs a
// QGuiApplication.
QIcon ProgramIcon();

}  // namespace velorin

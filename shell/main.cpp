// velorin: the desktop window of the MP3 checker.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "About.h"
#include "MainForm.h"
#include "Translation.h"

namespace {

constexpr int kExitNoDisplay = 2;

// Without a platform chosen and no display to talk to, Qt would abort with a long complaint.
bool HasDisplay() {
  for (const char* Name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* Value = std::getenv(Name);
    if (Value && *Value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "velorin: no display (DISPLAY is not set); velorin-check DIR checks on a terminal\n");
    return kExitNoDisplay;
  }
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velorin"));
  // Every text is final before the first window exists.
  velorin::LoadMessageTableForLocale(QCoreApplication::applicationFilePath().toStdString());
  velorin::Tfrm_Main Main;
  velorin::Tfrm_About About(QCoreApplication::applicationFilePath(), &Main);
  Main.SetAboutBox(&About);
  Main.show();
  // "velorin DIR" (the file manager's Open With hands over a folder) checks DIR at once.
  if (const QStringList Arguments = QApplication::arguments(); Arguments.size() > 1)
    Main.StartCheck(Arguments[1]);
  return App.exec();
}

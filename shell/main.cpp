// velorin: the desktop window of the MP3 checker.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "About.h"
#include "MainForm.h"
#include "Translation.h"

#ifndef VELORIN_VERSION
#error "VELORIN_VERSION must be the project's version"
#endif

namespace {

constexpr int kExitNoDisplay = 2;

constexpr char kUsage[] =
    "Usage: velorin [QT-OPTION...] [DIR]\n"
    "   or: velorin --help | --version\n"
    "\n"
    "Opens the window of the MP3 checker. With DIR (as a file manager's Open With\n"
    "hands over a folder) it checks DIR and its subdirectories at once.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted too.\n"
    "\n"
    "velorin-check PATH... checks on a terminal and in scripts.\n";

// Output that cannot be written.
constexpr int kExitFailure = 2;

// --help or --version among the arguments: the text it asks for, shown without a display.
const char* InformationText(int argc, char** argv) {
  for (int I = 1; I < argc && std::strcmp(argv[I], "--") != 0; ++I) {
    if (std::strcmp(argv[I], "--help") == 0 || std::strcmp(argv[I], "-h") == 0) return kUsage;
    if (std::strcmp(argv[I], "--version") == 0) return "velorin " VELORIN_VERSION "\n";
  }
  return nullptr;
}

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
  if (const char* Text = InformationText(argc, argv))
    return std::fputs(Text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : kExitFailure;
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "velorin: no display (DISPLAY is not set); velorin-check PATH... checks on a terminal\n");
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

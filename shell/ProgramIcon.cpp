#include "ProgramIcon.h"

#include <QSize>
#include <QString>

// The resources are linked from a static library, where nothing else would pull them in; the
// macro declares its function at file scope, so it cannot run inside the namespace.
static void InitProgramResources() { Q_INIT_RESOURCE(velorin); }

namespace velorin {

namespace {

// The sizes of shell/icons/velorin-N.png, as listed in velorin.qrc.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon ProgramIcon() {
  [[maybe_unused]] static const bool Initialised = (InitProgramResources(), true);
  QIcon Icon;
  for (const int Size : kIconSizes)
    Icon.addFile(QStringLiteral(":/velorin/icons/velorin-%1.png").arg(Size), QSize(Size, Size));
  return Icon;
}

}  // namespace velorin

#include "WindowSettings.h"

#include <QSettings>
#include <type_traits>

namespace velorin {

namespace {

// Every setting under its key, for reading and writing alike.
template <class TSettings, class TVisit>
void ForEachSetting(TSettings& S, TVisit&& Visit) {
  Visit("folder", S.Folder);
  Visit("geometry", S.Geometry);
  Visit("unit", S.Unit);
  Visit("sort", S.Sort);
  Visit("musicCrc", S.MusicCrc);
  Visit("deep", S.Deep);
  Visit("problemsOnly", S.ProblemsOnly);
  Visit("formats", S.Formats);
  Visit("rememberChecksums", S.RememberChecksums);
  Visit("changedOnly", S.ChangedOnly);
  Visit("saveFolder", S.SaveFolder);
  Visit("filesColumns", S.FilesColumns);
}

// Writes the settings of S for which Which holds (given the setting's address).
template <class TWhich>
void Write(const TWindowSettings& S, TWhich&& Which) {
  QSettings Stored{QLatin1String(TWindowSettings::kName), QLatin1String(TWindowSettings::kName)};
  ForEachSetting(S, [&](const char* Key, const auto& Value) {
    if (Which(static_cast<const void*>(&Value))) Stored.setValue(QLatin1String(Key), Value);
  });
}

}  // namespace

TWindowSettings TWindowSettings::Load() {
  const QSettings Stored{QLatin1String(kName), QLatin1String(kName)};
  TWindowSettings S;
  ForEachSetting(S, [&Stored](const char* Key, auto& Value) {
    const QVariant V = Stored.value(QLatin1String(Key));
    if (V.isValid()) Value = V.value<std::remove_reference_t<decltype(Value)>>();
  });
  return S;
}

// The save folder was kept when it changed (SaveSaveFolder).
void TWindowSettings::Save() const {
  Write(*this, [this](const void* Setting) { return Setting != &SaveFolder; });
}

void TWindowSettings::SaveSaveFolder(const QString& Folder) {
  TWindowSettings S;
  S.SaveFolder = Folder;
  Write(S, [&S](const void* Setting) { return Setting == &S.SaveFolder; });
}

}  // namespace velorin

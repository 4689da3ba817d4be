#pragma once

// What the window tests of saving share: velorin-check's output to compare with, a file's bytes,
// and a target a save cannot replace.

#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <string>

#include "Mp3Bytes.h"

#ifndef VELORIN_CHECK
#error "VELORIN_CHECK must name the velorin-check binary"
#endif

namespace velorin {

inline QByteArray Checker(const QStringList& Arguments) {
  QProcess P;
  P.start(QStringLiteral(VELORIN_CHECK), Arguments);
  if (!P.waitForFinished(60000)) return "velorin-check did not finish";
  return P.readAllStandardOutput();
}

inline QByteArray FileBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("(missing)");
}

// An existing file with Old in it that a save cannot replace: its directory is not writable; root
// writes anywhere, so there its name is made too long for a temporary name beside it.
class TUnsavableTarget {
 public:
  TUnsavableTarget(const TTempDir& Dir, const std::string& Name, const QByteArray& Old)
      : FDir(Dir.Path()), FRoot(::geteuid() == 0), FOld(Old) {
    Path = QString::fromStdString(
        Dir.Write(FRoot ? std::string(250, Name.front()) : Name, TBytes(Old.begin(), Old.end())));
    if (!FRoot)
      std::filesystem::permissions(FDir,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  ~TUnsavableTarget() { std::filesystem::permissions(FDir, std::filesystem::perms::owner_all); }
  TUnsavableTarget(const TUnsavableTarget&) = delete;
  TUnsavableTarget& operator=(const TUnsavableTarget&) = delete;

  // After the save: the old file as it was, nothing left beside it, and one box that names the
  // path and the system's reason.
  void Verify(const QStringList& Messages) const {
    std::filesystem::permissions(FDir, std::filesystem::perms::owner_all);
    QCOMPARE(FileBytes(Path), FOld);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(FDir), std::filesystem::directory_iterator()),
             1);
    QCOMPARE(Messages.size(), 1);
    QVERIFY2(Messages[0].contains(Path), qPrintable(Messages[0]));
    QVERIFY2(Messages[0].contains(QLatin1String(FRoot ? "too long" : "Permission denied")),
             qPrintable(Messages[0]));
  }

  QString Path;

 private:
  std::filesystem::path FDir;
  bool FRoot;
  QByteArray FOld;
};

}  // namespace velorin

#include "DesktopServices.h"

#include <unistd.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <filesystem>

#include "Captions.h"
#include "FindingText.h"

namespace velorin {

TDesktopServices::TDesktopServices() {
  Opener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  DirectoryDialog = [](QWidget* Owner, const QString& Preset) -> std::optional<QString> {
    const QString Dir = QFileDialog::getExistingDirectory(Owner, QString(), Preset);
    if (Dir.isEmpty()) return std::nullopt;
    return Dir;
  };
  MessageBox = [](QWidget* Owner, const QString& Text) {
    QMessageBox::information(Owner, Owner ? Owner->windowTitle() : QString(), Text);
  };
  SaveDialog = [](QWidget* Owner, const QString& Directory,
                  const QString& FileName) -> std::optional<QString> {
    const QString TextFiles = QStringLiteral("Text file (*.txt)");
    QFileDialog Dialog(Owner);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setDirectory(Directory);
    Dialog.selectFile(FileName);
    Dialog.setNameFilters({TextFiles, QStringLiteral("Any file (*)")});
    Dialog.selectNameFilter(TextFiles);
    // A name typed without an extension gets ".txt"; replacing a file asks first.
    Dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Dialog.selectedFiles().constFirst();
  };
}

void TDesktopServices::Open(QWidget* Parent, const std::string& Path) const {
  if (Opener(FileUrl(Path))) return;
  MessageBox(Parent,
             Message(OpenFailure(Path))
                 .replace(QLatin1String("{path}"), QFile::decodeName(QByteArray::fromStdString(Path))));
}

QUrl TDesktopServices::FileUrl(const std::string& Path) {
  static const QByteArray PathCharacters = QByteArrayLiteral("/!$&'()*+,;=:@-._~");
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(Path).toPercentEncoding(PathCharacters));
}

int TDesktopServices::OpenFailure(const std::string& Path) {
  std::error_code Error;
  if (!std::filesystem::exists(Path, Error)) return msgOpenMissing;
  if (::access(Path.c_str(), R_OK) != 0) return msgOpenDenied;
  return msgOpenNoPlayer;
}

std::unique_ptr<QMenu> TDesktopServices::RowMenu(QWidget* Parent, const std::string& Path,
                                                 const TResultRow& Row, const TGuard& Guard) const {
  auto Menu = std::make_unique<QMenu>(Parent);
  auto Add = [&](int Caption, std::function<void()> Handler) {
    QAction* A = Menu->addAction(Message(Caption));
    QObject::connect(A, &QAction::triggered, Parent,
                     [Guard, Handler = std::move(Handler)] { Guard(Handler); });
    return A;
  };
  Add(msgRowOpen, [this, Parent, Path] { Open(Parent, Path); });
  Add(msgRowOpenFolder,
      [this, Parent, Path] { Open(Parent, std::filesystem::path(Path).parent_path().string()); });
  Add(msgRowCopyPath,
      [Path] { QGuiApplication::clipboard()->setText(QFile::decodeName(QByteArray::fromStdString(Path))); });
  const std::string Findings = FindingLines(Row);
  Add(msgRowCopyFindings, [Findings] {
    QGuiApplication::clipboard()->setText(Q(Findings));
  })->setEnabled(!Findings.empty());
  return Menu;
}

}  // namespace velorin

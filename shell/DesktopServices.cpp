/*
 * Gives the window its desktop actions: opening a file, showing files in the file manager,
 * dialogs, message boxes, the clipboard and a files-row context menu. The constructor installs the
 * default callables, built on Qt's URL opener, a session-bus call to the file manager, QFileDialog
 * and QMessageBox. Open, ShowInFolder and RowMenu call those members, so replacing them changes
 * what happens. Each action falls back one step: showing in a folder falls back to opening the
 * folder, and opening falls back to a box that says why it failed. Paths stay as raw bytes and
 * become percent-encoded file URLs.
 */
#include "DesktopServices.h"

#include <unistd.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>

#include "Captions.h"
#include "FindingText.h"
#include "Utf8.h"

namespace velorin {

namespace {

// The file manager's interface for showing files selected in their folder, where one runs or can
// be started on the session bus.
bool ShowItemsOnTheBus(const QStringList& Urls) {
  QDBusConnection Bus = QDBusConnection::sessionBus();
  // With no session bus, the result is false and ShowInFolder opens the folder instead.
  if (!Bus.isConnected()) return false;
  QDBusMessage Call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes the URI list and a startup id, which is left empty here.
  Call << Urls << QString();
  // A file manager that has to start first may take a moment; a bus without one answers at once.
  constexpr int kTimeoutMs = 5000;
  // Only a proper reply counts as success; an error reply or a timeout returns false.
  return Bus.call(Call, QDBus::Block, kTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

TDesktopServices::TDesktopServices() {
  Opener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  FolderShower = ShowItemsOnTheBus;
  DirectoryDialog = [](QWidget* Owner, const QString& Preset) -> std::optional<QString> {
    const QString Dir = QFileDialog::getExistingDirectory(Owner, QString(), Preset);
    // A cancelled dialog returns an empty string, which becomes no value.
    if (Dir.isEmpty()) return std::nullopt;
    return Dir;
  };
  MessageBox = [](QWidget* Owner, const QString& Text) {
    QMessageBox::information(Owner, Owner ? Owner->windowTitle() : QString(), Text);
  };
  SaveDialog = [](QWidget* Owner, const QString& Directory, const QString& FileName,
                  const QStringList& Types) -> std::optional<QString> {
    QFileDialog Dialog(Owner);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setDirectory(Directory);
    Dialog.selectFile(FileName);
    // "Any file (*)" always comes after the given types.
    Dialog.setNameFilters(Types + QStringList{QStringLiteral("Any file (*)")});
    // A name typed without an extension gets the chosen type's; replacing a file asks first.
    auto Suffix = [&Dialog](const QString& Type) {
      static const QRegularExpression Extension(QStringLiteral("\\*\\.(\\w+)"));
      // For "Report (*.txt)" the capture is "txt"; a filter with no "*.ext", such as "Any file
      // (*)", gives an empty suffix, so no extension is added.
      Dialog.setDefaultSuffix(Extension.match(Type).captured(1));
    };
    QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog, Suffix);
    if (!Types.isEmpty()) {
      Dialog.selectNameFilter(Types.constFirst());
      // Calling Suffix directly applies the first type's extension before the user picks any
      // filter.
      Suffix(Types.constFirst());
    }
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Dialog.selectedFiles().constFirst();
  };
}

void TDesktopServices::Open(QWidget* Parent, const std::string& Path) const {
  if (Opener(FileUrl(Path))) return;
  // OpenFailure picks the message, and any "{path}" in it becomes the path decoded for display.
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
  // The error_code overload does not throw; when exists fails, the path is reported as missing.
  if (!std::filesystem::exists(Path, Error)) return msgOpenMissing;
  if (::access(Path.c_str(), R_OK) != 0) return msgOpenDenied;
  // The file exists and is readable, so the opener itself declined.
  return msgOpenNoPlayer;
}

void TDesktopServices::ShowInFolder(QWidget* Parent, const std::vector<std::string>& Paths) const {
  if (Paths.empty()) return;
  QStringList Urls;
  // Encoded URLs are plain ASCII, so reading them as Latin-1 loses nothing.
  for (const std::string& Path : Paths) Urls << QString::fromLatin1(FileUrl(Path).toEncoded());
  if (FolderShower(Urls)) return;
  // "/music/a/b.mp3" opens "/music/a"; only the first path's folder is tried.
  Open(Parent, std::filesystem::path(Paths.front()).parent_path().string());
}

void TDesktopServices::CopyPaths(const std::vector<std::string>& Paths) {
  QByteArray Text;
  QByteArray Urls;
  for (const std::string& Path : Paths) {
    Text += QByteArray::fromStdString(Path) + '\n';
    Urls += FileUrl(Path).toEncoded() + "\r\n";
  }
  // This drops the last newline, and does nothing when there are no paths; the URI list keeps a
  // CRLF after every line.
  Text.chop(1);
  auto* Data = new QMimeData;
  // Valid UTF-8 goes in as text; other bytes go in unchanged under text/plain.
  if (IsValidUtf8(std::string_view(Text.constData(), static_cast<std::size_t>(Text.size()))))
    Data->setText(QString::fromUtf8(Text));
  else
    Data->setData(QStringLiteral("text/plain"), Text);
  Data->setData(QStringLiteral("text/uri-list"), Urls);
  QGuiApplication::clipboard()->setMimeData(Data);
}

std::unique_ptr<QMenu> TDesktopServices::RowMenu(QWidget* Parent, const std::vector<TMenuRow>& Rows,
                                                 const TGuard& Guard, const std::function<void()>& CheckAgain,
                                                 const std::function<void()>& Repair) const {
  auto Menu = std::make_unique<QMenu>(Parent);
  // Returning here avoids Paths.front() on an empty list.
  if (Rows.empty()) return Menu;
  auto Add = [&](int Caption, std::function<void()> Handler) {
    QAction* A = Menu->addAction(Message(Caption));
    QObject::connect(A, &QAction::triggered, Parent,
                     [Guard, Handler = std::move(Handler)] { Guard(Handler); });
    return A;
  };
  std::vector<std::string> Paths;
  std::string Findings;
  for (const TMenuRow& R : Rows) {
    Paths.push_back(R.Path);
    // Every row's Row pointer is dereferenced here, so none may be null.
    Findings += ReadableFindings(R.Path, *R.Row);
  }
  // Only the first row, the one clicked, is opened.
  Add(msgRowOpen, [this, Parent, Path = Paths.front()] { Open(Parent, Path); });
  Add(msgRowOpenFolder, [this, Parent, Paths] { ShowInFolder(Parent, Paths); });
  Add(msgRowCopyPath, [Paths] { CopyPaths(Paths); });
  Add(msgRowCopyFindings, [Findings] {
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(Findings.data(), static_cast<qsizetype>(Findings.size())));
  })->setEnabled(!Findings.empty());
  if (CheckAgain) Add(msgRowCheckAgain, CheckAgain);
  if (Repair) Add(msgRowRepair, Repair);
  // The caller owns the menu; its handlers capture this, so the services must outlive it.
  return Menu;
}

}  // namespace velorin

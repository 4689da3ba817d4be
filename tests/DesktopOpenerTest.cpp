// The window's own opener, the desktop's, on a real X server: a stand-in xdg-open first on PATH
// records the argument it is handed. ctest runs this under xvfb-run with the xcb platform; on any
// other platform the desktop has no opener and the test is skipped.

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>

#include "MainForm.h"
#include "Mp3Bytes.h"
#include "WindowTestSupport.h"

using namespace velorin;

class DesktopOpenerTest : public QObject {
  Q_OBJECT

  QTemporaryDir FBin;
  QString FRecord;

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("the desktop's opener needs the xcb platform (run under xvfb-run)");
    InitWindowTests();
    FRecord = FBin.filePath(QStringLiteral("argument"));
    QFile Stub(FBin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(Stub.open(QIODevice::WriteOnly));
    Stub.write("#!/bin/sh\nprintf '%s' \"$1\" >'" + QFile::encodeName(FRecord) + ".part'\nmv '" +
               QFile::encodeName(FRecord) + ".part' '" + QFile::encodeName(FRecord) + "'\n");
    Stub.close();
    QVERIFY(Stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(FBin.path()) + ':' + qgetenv("PATH"));
  }

  // A Latin-1 name reaches xdg-open as a file URL of its bytes, which lead back to the file.
  void nameThatIsNotUtf8ReachesTheOpenerAsItsBytes() {
    TTempDir Dir;
    const std::string Name = "caf\xE9 1.mp3";
    const std::string Path = Dir.Write(Name, TBytes(8));
    TNoSettings NoSettings;
    Tfrm_Main W;
    QStringList Messages;
    W.SetMessageBox([&Messages](QWidget*, const QString& Text) { Messages << Text; });
    W.show();
    W.ed_Directory->setText(QString::fromStdString(Dir.Path().string()));
    TResultRow Row;
    Row.Caption = Name;
    Row.SubItems.assign(kSubItemCount, "0");
    Row.SubItems[siDirectory].clear();
    W.AddFileRow(Row);
    W.lv_Files->setCurrentItem(W.lv_Files->topLevelItem(0));
    QTest::keyClick(W.lv_Files, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FRecord), 10000);
    QCOMPARE(Messages, QStringList());
    const QByteArray Argument = FileBytes(FRecord);
    QCOMPARE(Argument, "file://" + QByteArray::fromStdString(Dir.Path().string()) + "/caf%E9%201.mp3");
    const QUrl Url = QUrl::fromEncoded(Argument);
    QVERIFY(Url.isLocalFile());
    QCOMPARE(QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()).toStdString(), Path);
  }
};

QTEST_MAIN(DesktopOpenerTest)
#include "DesktopOpenerTest.moc"

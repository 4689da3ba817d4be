#include "About.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Catalogue.h"
#include "MessageTable.h"
#include "ProgramIcon.h"
#include "VersionInfo.h"

namespace velorin {

namespace {

// Geometry in pixels at 96 dpi.
constexpr int kPanelWidth = 281;
constexpr int kMargin = 10;
constexpr QSize kIconSize(65, 57);
constexpr int kTextCapacity = 255;

// Makes a plain-text label that can be selected with the mouse, so its text can be copied; Wrap
// decides whether long text breaks inside the panel or stays on one line.
QLabel* TextLabel(const char* Name, QWidget* Parent, bool Wrap) {
  auto* L = new QLabel(Parent);
  L->setObjectName(QLatin1String(Name));
  // Text from the version information is shown literally, so a '<' in it is never read as markup.
  L->setTextFormat(Qt::PlainText);
  L->setWordWrap(Wrap);
  L->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return L;
}

}  // namespace

Tfrm_About::Tfrm_About(const QString& ExecutablePath, QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("frm_About"));
  setModal(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Fixing the width also fixes minimumWidth() at 281, which FormCreate uses to size the wrapping
  // labels.
  Panel1->setFixedWidth(kPanelWidth);
  auto* Grid = new QGridLayout(Panel1);
  Grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  Grid->setHorizontalSpacing(15);
  Grid->setVerticalSpacing(6);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setFixedSize(kIconSize);
  ProgramIcon->setAlignment(Qt::AlignCenter);
  lbl_ProductName = TextLabel("lbl_ProductName", Panel1, true);
  lbl_Version = TextLabel("lbl_Version", Panel1, false);
  lbl_Copyright = TextLabel("lbl_Copyright", Panel1, true);
  auto* Names = new QVBoxLayout;
  Names->setSpacing(4);
  for (QLabel* L : {lbl_ProductName, lbl_Version, lbl_Copyright}) Names->addWidget(L);
  // The stretch keeps the three labels packed at the top of the cell when the icon is taller than
  // they are.
  Names->addStretch();
  Grid->addWidget(ProgramIcon, 0, 0, Qt::AlignTop);
  Grid->addLayout(Names, 0, 1);

  lbl_Comments = TextLabel("lbl_Comments", Panel1, true);
  lbl_OtherComponents = TextLabel("lbl_OtherComponents", Panel1, true);
  // This project wrote both pieces it credits.
  lbl_OtherComponents->setText(QStringLiteral(
      "Audio analysis (MPEG frame headers, ID3 tags, Xing header, frame-stream test) by the Velorin "
      "developers."));
  Label1 = TextLabel("Label1", Panel1, true);
  Label1->setText(QStringLiteral("Directory browsing and the test run by the Velorin developers, on Qt."));
  // Rows 1 to 4 span both grid columns, under the icon and the name column.
  Grid->addWidget(lbl_Comments, 1, 0, 1, 2);
  Grid->addWidget(lbl_OtherComponents, 2, 0, 1, 2);
  Grid->addWidget(Label1, 3, 0, 1, 2);
  lbl_Catalogue = TextLabel("lbl_Catalogue", Panel1, true);
  Grid->addWidget(lbl_Catalogue, 4, 0, 1, 2);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setMinimumSize(75, 25);
  // Being the default button, Enter presses it.
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(8, 8, 8, 8);
  Root->addWidget(Panel1);
  Root->addWidget(OKButton, 0, Qt::AlignHCenter);
  // A dialog border: the box keeps the size its contents need.
  Root->setSizeConstraint(QLayout::SetFixedSize);

  // This must come after every label exists, because FormCreate writes into them.
  FormCreate(ExecutablePath);
}

void Tfrm_About::FormCreate(const QString& ExecutablePath) {
  setWindowTitle(QString::fromStdString(Msg(msgAboutCaption)));
  TVersionInfo Info;
  // The path goes in the file system's local encoding, so the reader gets the name's bytes.
  ReadVersionInfo(QFile::encodeName(ExecutablePath).toStdString(), Info, kTextCapacity);
  lbl_Comments->setText(QString::fromStdString(Info.Comments));
  // The comments wrap inside the panel with equal margins.
  lbl_Comments->setFixedWidth(Panel1->minimumWidth() - 2 * kMargin);
  lbl_Copyright->setText(QStringLiteral("Copyright ") + QString::fromStdString(Info.LegalCopyright));
  lbl_ProductName->setText(QString::fromStdString(Info.FileDescription));
  const QIcon Icon = velorin::ProgramIcon();
  setWindowIcon(Icon);
  ProgramIcon->setPixmap(Icon.pixmap(kIconSize));
  lbl_Version->setText(QString::fromStdString(Info.FixedVersion));
  // Where the window keeps the checksums it is asked to remember.
  QString Catalogue = QString::fromStdString(Msg(msgAboutCatalogue));
  // Every "{path}" in the message becomes the decoded default path; a message without one is left
  // as it is.
  Catalogue.replace(QLatin1String("{path}"), QFile::decodeName(TCatalogue::DefaultPath().c_str()));
  lbl_Catalogue->setText(Catalogue);
  lbl_Catalogue->setFixedWidth(Panel1->minimumWidth() - 2 * kMargin);
}

}  // namespace velorin

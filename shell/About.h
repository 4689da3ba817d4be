#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace velorin {

// The About box: the program's icon, description, version, copyright and comments as the
// executable's own version information gives them, and two credit lines. Created hidden at start
// and shown modally; the texts are read once, when it is created.
class Tfrm_About : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrm_About(const QString& ExecutablePath, QWidget* Parent = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* lbl_ProductName = nullptr;
  QLabel* lbl_Version = nullptr;
  QLabel* lbl_Copyright = nullptr;
  QLabel* lbl_Comments = nullptr;
  QLabel* lbl_OtherComponents = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lbl_Catalogue = nullptr;  // where the catalogue of audio checksums lives
  QPushButton* OKButton = nullptr;

 private:
  void FormCreate(const QString& ExecutablePath);
};

}  // namespace velorin

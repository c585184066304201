#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace platform {

class PictureBox;

// The close-programs warning that the backup and restore wizards show before
// a run may start.
class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* owner);

    // Puts the operation's word in every place of the text.
    void SetOperation(const std::string& operation);

    PictureBox* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
};

// Shows the warning over Owner with Operation ("backup", "restore") put in
// every place of its text; true when the user went on with Next, false
// when the window was closed otherwise.
bool ShowCloseProgramsWarning(QWidget* owner, const std::string& operation);

}  // namespace platform

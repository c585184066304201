#pragma once

#include <QDialog>

#include <string>

class QFont;
class QLineEdit;
class QPushButton;

namespace settings {

// Sizes in dialog units of a font: x is the average width of the letters
// A-Z a-z, y the height of that text; n/4 of x across, n/8 of y down.
struct DialogUnits {
    int x = 0;
    int y = 0;
    int Across(int n) const;
    int Down(int n) const;
};
DialogUnits MeasureDialogUnits(const QFont& font);

// The prompt for a new password: OK is accepted only when both fields hold
// the same text.
class TPwdForm : public QDialog {
    Q_OBJECT
public:
    explicit TPwdForm(QWidget* owner);

    QLineEdit* PasswordEdit = nullptr;
    QLineEdit* VerifyEdit = nullptr;

    void done(int result) override;
    void reject() override;
};

// Modal prompts built in code; owner nullptr centres them on the screen.
bool RunPasswordDialog(QWidget* owner, std::string& password);
bool RunNewPasswordDialog(QWidget* owner, std::string& password);

}  // namespace settings

#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace settings {

// The options dialog: the program password, the three ways it is used and
// the backup folder. It edits its own controls and writes Options (and the
// options file) only when OK is pressed with an acceptable folder; exec()
// answers mrOk then and mrCancel otherwise.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // Centred on parent (the main window), on the screen without one.
    explicit TOptionsForm(QWidget* parent = nullptr);
    ~TOptionsForm() override;

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* PasswordProtect1 = nullptr;
    QRadioButton* PasswordProtect = nullptr;
    QPushButton* Button8 = nullptr;

    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* Encrypt1 = nullptr;
    QRadioButton* Encrypt = nullptr;
    QPushButton* Button9 = nullptr;

    QGroupBox* GroupBox4 = nullptr;
    QRadioButton* Decrypt1 = nullptr;
    QRadioButton* Decrypt = nullptr;
    QPushButton* Button10 = nullptr;

    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* Password = nullptr;
    QLabel* Panel2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;

    QGroupBox* GroupBox5 = nullptr;
    QLineEdit* FolderPath = nullptr;
    QLabel* Panel3 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    void FormShow();
    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void FolderPathChange();

    // Escape and the window's close box cancel, as Cancel does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdatePasswordControls();

    // Reset was pressed: an empty password is then the person's choice, not
    // one this account lacks.
    bool passwordReset_ = false;
};

}  // namespace settings

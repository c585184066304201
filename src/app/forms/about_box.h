#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace platform {
class PictureBox;
}

namespace app {

class TClickLabel;

// The About box: the program information values with the support and web
// links.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);

    QWidget* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    platform::PictureBox* Image1 = nullptr;
    QLabel* Title = nullptr;
    QLabel* Version = nullptr;
    QLabel* VersionDate = nullptr;
    QLabel* Panel4 = nullptr;
    TClickLabel* Email = nullptr;
    QLabel* Panel5 = nullptr;
    TClickLabel* Home = nullptr;
    QPushButton* Button1 = nullptr;

    void FormShow();
    void EmailClick();
    void HomeClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the About box modally and releases it.
void ShowAboutBox();

}  // namespace app

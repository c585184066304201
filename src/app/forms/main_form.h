#pragma once

#include <QMainWindow>

class QLabel;
class QWidget;

namespace app {

// The program's main window. It comes to the front when a later start of
// the program asks for it.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    // Back from the task bar and to the front, as minimise-then-restore does.
    void Activate();

    QWidget* MP = nullptr;
    QWidget* TitlePanel = nullptr;
    QLabel* TitleLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace app

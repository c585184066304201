#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace platform {

// The bottom strip both wizards share: a picture, a line of advice and the
// Ok (default), Cancel and Help buttons, laid out anew at every resize so the
// advice wraps in whatever room the buttons leave.
class TWizardBottomPanel : public QWidget {
    Q_OBJECT
public:
    TWizardBottomPanel(int picture, const QString& advice, QWidget* parent);

    QLabel* BottomImage = nullptr;
    QLabel* InfoLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void LayOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace platform

#pragma once

#include "platform/help_topics.h"

#include <QDialog>
#include <QRect>

#include <string>

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {

// The make-up the backup, unpack and restore run windows share: a fixed
// 449 by 97 window with a status frame around a progress bar, a Cancel
// button that is also the default, and the one-shot timer that starts the
// work once the window is on the screen.
class TRunWindow : public QDialog {
    Q_OBJECT
public:
    QWidget* MP = nullptr;
    QGroupBox* Title = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* CancelBtn = nullptr;
    QTimer* Timer = nullptr;

    virtual void CancelBtnClick() = 0;
    virtual void TimerTimer() = 0;

    // A progress caption of the work ("Copying messages", " Restoring
    // Favorites ") in the window's language; one the work put together
    // itself is already in it.
    static QString ProgressText(const std::string& caption);

protected:
    struct Layout {
        const char* objectName;
        const char* caption;
        const char* cancelCaption;
        QRect title;
        QRect progressBar;
        QRect cancelButton;
        int helpTopic = kRestoreRunTopic;  // F1
    };

    TRunWindow(QWidget* owner, const Layout& layout);
};

}  // namespace platform

#pragma once

// Driving modal windows as a person at the keyboard does: steps that run
// once the window is open and has the focus, and keys typed into whatever
// has the focus.

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs steps once a new modal window is open and active; one a failed step
// leaves open is closed with Escape so the test goes on, unless the window
// is to close by itself.
inline void WhenModal(std::function<void(QWidget*)> steps, bool closesItself = false) {
    QWidget* before = QApplication::activeModalWidget();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, before, steps, closesItself] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        steps(modal);
        if (!closesItself && QApplication::activeModalWidget() == modal)
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    poll->start(0);
}

inline void PressInFocus(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key);
}

/*
 * Writes and recognises the message that wakes a running copy: a name and two decimal numbers
 * joined by single spaces.
 */
#include "app/activation_message.h"

#include <QList>

namespace app {

QByteArray MakeActivationMessage() {
    return QByteArray(ActivationMessageName) + ' ' + QByteArray::number(ActivationWParam) + ' ' +
           QByteArray::number(ActivationLParam);
}

bool IsActivationMessage(const QByteArray& message) {
    const QList<QByteArray> parts = message.split(' ');
    if (parts.size() != 3 || parts[0] != ActivationMessageName)
        return false;
    // toUInt gives 0 for text that is no number; the flags tell that failure from a real 0.
    bool wParamRead = false;
    bool lParamRead = false;
    const auto wParam = parts[1].toUInt(&wParamRead);
    const auto lParam = parts[2].toUInt(&lParamRead);
    return wParamRead && lParamRead && wParam == ActivationWParam && lParam == ActivationLParam;
}

}  // namespace app

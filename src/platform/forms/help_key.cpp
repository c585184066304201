/*
 * Makes a shortcut owned by the window, so both are deleted together; pressing the key passes the
 * captured topic to ShowHelpTopic.
 */
#include "platform/forms/help_key.h"

#include "platform/user_interaction.h"

#include <QShortcut>
#include <QWidget>

namespace platform {

void AddHelpKey(QWidget* window, int topic) {
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [topic] { Interaction().ShowHelpTopic(topic); });
}

}  // namespace platform

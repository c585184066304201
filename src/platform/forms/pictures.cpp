/*
 * Turns a picture's name into its Qt resource path and, when that resource exists, into an icon.
 */
#include "platform/forms/pictures.h"

#include <QFile>

namespace platform {

QString PictureFile(const QString& name) {
    return QStringLiteral(":/pictures/%1.svg").arg(name);
}

QIcon Picture(const QString& name) {
    const QString file = PictureFile(name);
    if (!QFile::exists(file))
        return {};
    return QIcon(file);
}

}  // namespace platform

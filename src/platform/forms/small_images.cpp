#include "platform/forms/small_images.h"

#include <QString>

namespace platform {

int HeaderHeight = 0;

QIcon SmallImage(int index)
{
    return QIcon(QStringLiteral(":/pictures/small/%1.svg").arg(index));
}

QIcon StatusImage(int index)
{
    return QIcon(QStringLiteral(":/pictures/status/%1.svg").arg(index));
}

}  // namespace platform

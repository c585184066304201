/*
 * Turns an index into a picture name in one of two folders: SmallImage(3) asks for "small/3",
 * StatusImage(3) for "status/3".
 */
#include "platform/forms/small_images.h"

#include "platform/forms/pictures.h"

namespace platform {

int HeaderHeight = 0;

QIcon SmallImage(int index) {
    return Picture(QStringLiteral("small/%1").arg(index));
}

QIcon StatusImage(int index) {
    return Picture(QStringLiteral("status/%1").arg(index));
}

}  // namespace platform

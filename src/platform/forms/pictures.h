#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// The program's own pictures, drawn as SVG and kept in its resources. A name
// is the picture's path there without ".svg":
//   small/<index>, status/<index>   the small image lists (small_images.h)
//   title/program                   the program's icon, also the title picture
//   title/background                the title panel's stretched background
//   tips/backup, tips/restore, tips/options, tips/help
//   warning                         the close-programs warning
//   options/access, options/encryption, options/decryption,
//   options/password, options/folder  the options dialog's groups
QString PictureFile(const QString& name);

// The picture as an icon; null when there is no picture of that name.
QIcon Picture(const QString& name);

}  // namespace platform

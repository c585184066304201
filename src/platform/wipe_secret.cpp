/*
 * Zeroes secrets with sodium_memzero, which the compiler may not drop as a dead store, before
 * emptying them.
 */
#include "platform/wipe_secret.h"

#include <QByteArray>
#include <QString>

#include <sodium.h>

namespace platform {

void WipeSecret(std::string& text) {
    sodium_memzero(text.data(), text.capacity());
    text.clear();
}

void WipeSecret(QString& text) {
    // size() counts 16-bit units, hence the factor for bytes.
    if (!text.isEmpty())
        sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void WipeSecret(QByteArray& bytes) {
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

}  // namespace platform

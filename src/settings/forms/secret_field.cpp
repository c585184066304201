#include "settings/forms/secret_field.h"

#include "platform/wipe_secret.h"

#include <QLineEdit>

namespace settings {

namespace {

std::string Utf8Secret(const QString& text) {
    QByteArray bytes = text.toUtf8();
    std::string secret(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    platform::WipeSecret(bytes);
    return secret;
}

}  // namespace

std::string TakeSecretText(QLineEdit& field) {
    QString text = field.text();
    // Setting the text, unlike clearing it, also drops the field's undo history;
    // after it this copy is the buffer's only holder and can be wiped.
    field.setText(QString());
    std::string secret = Utf8Secret(text);
    platform::WipeSecret(text);
    return secret;
}

std::string CopySecretText(const QLineEdit& field) {
    return Utf8Secret(field.text());
}

void WipeSecretField(QLineEdit& field) {
    std::string text = TakeSecretText(field);
    platform::WipeSecret(text);
}

}  // namespace settings

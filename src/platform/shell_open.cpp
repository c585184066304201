#include "platform/shell_open.h"

#include "platform/windows_paths.h"

#include <QRegularExpression>

#include <filesystem>

namespace platform {

std::optional<QUrl> ShellOpenUrl(const std::string& target) {
    const QString text = QString::fromStdString(target).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return url;
    if (url.isValid() && scheme == "mailto" && !url.path().isEmpty())
        return url;

    static const QRegularExpression mailAddress(QStringLiteral(R"(^[^@\s:/\\]+@[^@\s:/\\]+$)"));
    if (mailAddress.match(text).hasMatch())
        return QUrl(QStringLiteral("mailto:") + text);

    static const QRegularExpression windowsPath(QStringLiteral(R"(^[A-Za-z]:\\)"));
    if (windowsPath.match(text).hasMatch()) {
        const std::filesystem::path folder = ToHostPath(text.toStdString());
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_directory(folder, error))
            return QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    }
    return std::nullopt;
}

}  // namespace platform

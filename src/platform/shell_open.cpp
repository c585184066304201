/*
 * Decides which URL, if any, a text stands for, and words the message for when opening it failed.
 * ShellOpenUrl tries a web or mailto URL, then a bare mail address, then an existing folder named
 * by a Windows path. ShellOpenFailureText runs the same decision again and picks its message from
 * the kind of URL that comes out, or from the reason none does.
 */
#include "platform/shell_open.h"

#include "platform/windows_paths.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <filesystem>

namespace platform {

namespace {

// Needs a drive letter, a colon and a backslash: "C:\Data" matches, while "C:/Data" and a network
// path do not.
bool IsWindowsFolderPath(const std::string& target) {
    static const QRegularExpression windowsPath(QStringLiteral(R"(^[A-Za-z]:\\)"));
    return windowsPath.match(QString::fromStdString(target).trimmed()).hasMatch();
}

}  // namespace

std::optional<QUrl> ShellOpenUrl(const std::string& target) {
    const QString text = QString::fromStdString(target).trimmed();
    // Strict mode makes Qt refuse malformed text instead of correcting it into some other URL.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A scheme with no host, such as "https:" alone, matches none of the later tests either and is
    // refused.
    if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return url;
    if (url.isValid() && scheme == "mailto" && !url.path().isEmpty())
        return url;

    // Exactly one "@" is allowed, and the ban on colons and slashes keeps other schemes and paths
    // from being taken for mail addresses.
    static const QRegularExpression mailAddress(QStringLiteral(R"(^[^@\s:/\\]+@[^@\s:/\\]+$)"));
    if (mailAddress.match(text).hasMatch())
        return QUrl(QStringLiteral("mailto:") + text);

    if (IsWindowsFolderPath(target)) {
        const std::filesystem::path folder = ToHostPath(text.toStdString());
        std::error_code error;
        // Only a directory passes, so the path of a file is refused. With the error code, a path
        // that cannot be examined gives false instead of an exception.
        if (!folder.empty() && std::filesystem::is_directory(folder, error))
            return QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    }
    return std::nullopt;
}

std::filesystem::path ReadableHostPath(const std::string& windowsPath) {
    const std::filesystem::path host = ToHostPath(windowsPath);
    if (host.empty())
        return {};
    std::error_code error;
    // Links are resolved in the part of the path that exists and the rest is kept, so a missing
    // folder still gets a path to show.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(host, error);
    return error ? host : resolved;
}

std::string ShellOpenFailureText(const std::string& target) {
    // The decision is made afresh: a folder deleted since the attempt to open it is now reported
    // as not existing.
    const std::optional<QUrl> url = ShellOpenUrl(target);
    if (!url) {
        if (QString::fromStdString(target).trimmed().isEmpty())
            return QCoreApplication::translate(
                       "ShellOpen",
                       "There is nothing to open: the program information file gives no address for this command.")
                .toStdString();
        const std::filesystem::path host = ReadableHostPath(target);
        // A Windows path whose drive leads nowhere has an empty host path and gets the general
        // message below.
        if (IsWindowsFolderPath(target) && !host.empty())
            return QCoreApplication::translate("ShellOpen", "The folder \"%1\" does not exist on this machine (%2).")
                .arg(QString::fromStdString(target), QString::fromStdString(host.string()))
                .toStdString();
        return QCoreApplication::translate(
                   "ShellOpen",
                   "\"%1\" cannot be opened: it is neither a web page, a mail address nor an existing folder.")
            .arg(QString::fromStdString(target))
            .toStdString();
    }
    // The text is trimmed for the path because ShellOpenUrl judged the trimmed text, so both look
    // up the same folder.
    if (url->isLocalFile())
        return QCoreApplication::translate("ShellOpen",
                                           "No file manager could be started to show the folder. Open it by hand:")
                   .toStdString() +
               "\n\n" + ReadableHostPath(QString::fromStdString(target).trimmed().toStdString()).string();
    // The path of a mailto URL is the address alone, without a subject or other query part.
    if (url->scheme() == QStringLiteral("mailto"))
        return QCoreApplication::translate("ShellOpen", "No mail program could be started. Write to:").toStdString() +
               "\n\n" + url->path().toStdString();
    return QCoreApplication::translate("ShellOpen", "No web browser could be started. Open this address by hand:")
               .toStdString() +
           "\n\n" + url->toString().toStdString();
}

}  // namespace platform

/*
 * Supplies the checks made at a program start. The message functions return the text of a box, or
 * nothing, and leave showing it to the caller; the password gate shows its own boxes and returns
 * an outcome. The two checks that deal with earlier or other runs each take the lock on the prefix
 * and backup folder for their own duration and hand it to the helper that does the work.
 */
#include "app/startup.h"

#include "app/leftovers.h"
#include "app/prefix_and_folder_lock.h"
#include "platform/user_interaction.h"
#include "platform/wipe_secret.h"
#include "settings/password_prompts.h"

#include <QCoreApplication>

namespace app {

Q_LOGGING_CATEGORY(lcStartup, "quorvex.startup", QtWarningMsg)

std::optional<std::string> MissingPrefixMessage(const platform::WinePrefix& prefix) {
    if (prefix.Exists())
        return std::nullopt;
    return QCoreApplication::translate("Startup",
                                       "The Wine prefix folder \"%1\" does not exist.\n\nTo work on another prefix, "
                                       "start the program with WINEPREFIX set to its folder, for example: "
                                       "WINEPREFIX=$HOME/.wine-outlook backup")
        .arg(QString::fromStdString(prefix.Root().string()))
        .toStdString();
}

std::optional<std::string> InterruptedRestoreMessage() {
    // Held until the return, so the lock covers the whole of the putting back.
    const platform::RunLock lock = LockPrefixAndBackupFolder();
    const std::optional<InterruptedRestoreNotice> notice = PutBackInterruptedRestore(lock);
    if (!notice)
        return std::nullopt;
    return notice->Text;
}

std::optional<std::string> OtherRunsMessage() {
    const platform::RunLock lock = LockPrefixAndBackupFolder();
    // Leftovers are removed only past this test: without the lock, what looks left over could
    // belong to the run in progress.
    if (!lock.Held())
        return QCoreApplication::translate("Startup",
                                           "A backup or restore is running on \"%1\" (from the command line, a timer "
                                           "or another window). You can look at the backups now; Create and Restore "
                                           "will work again when it has ended.")
            .arg(QString::fromStdString(lock.BusyFolder().string()))
            .toStdString();
    const std::vector<std::filesystem::path> removed = RemoveLeftovers(lock);
    if (removed.empty())
        return std::nullopt;
    return LeftoversRemovedMessage(removed);
}

GateOutcome PasswordGate(const settings::TOptions& options) {
    if (!options.PasswordProtect || options.Password.empty())
        return GateOutcome::Passed;
    qCInfo(lcStartup) << "asking for the program password";
    std::string entered;
    const bool given = settings::InputPassword(nullptr, entered);
    const bool matches = entered == options.Password;
    // The comparison is done before the wipe, and the wipe comes before every return below, so the
    // typed text is also wiped after a cancel.
    platform::WipeSecret(entered);
    // Tested before the match, so a cancelled prompt never leads to the "Invalid Password" box.
    if (!given)
        return GateOutcome::Cancelled;
    if (!matches) {
        platform::Interaction().ShowMessage(QCoreApplication::translate("Startup", "Invalid Password").toStdString(),
                                            "Caption", platform::MessageIcon::Error, platform::MessageButtons::Ok);
        return GateOutcome::Refused;
    }
    return GateOutcome::Passed;
}

}  // namespace app

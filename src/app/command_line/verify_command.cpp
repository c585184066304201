/*
 * Checks one archive from the command line and turns the outcome into printed lines and an exit
 * code. The path is tested first, then a password is fetched if the name has the encrypted
 * extension, then the archive is verified while a callback shows progress and polls for a stop
 * signal. Checked items and listed problems go to standard output, refusals and interruptions to
 * standard error.
 */
#include "app/command_line/verify_command.h"

#include "app/command_line/archive_password.h"
#include "app/command_line/exit_codes.h"
#include "app/command_line/progress_report.h"
#include "app/command_line/stop_signals.h"
#include "catalog/archive_names.h"
#include "platform/wipe_secret.h"
#include "restore/archive_problems.h"
#include "restore/archive_verification.h"
#include "settings/options.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>

namespace app {

namespace {

int Refuse(const std::string& archive, const std::string& fault) {
    std::fprintf(stderr, "%s: %s\n", archive.c_str(), fault.c_str());
    return ExitFailed;
}

}  // namespace

int RunVerifyCommand(const CommandLineOptions& options, std::istream& input) {
    const std::string& archive = options.Archive;
    std::error_code error;
    if (!std::filesystem::is_regular_file(archive, error))
        return Refuse(archive, "no such archive");

    std::string password;
    if (catalog::HasEncryptedExtensionIgnoringCase(std::filesystem::path(archive).filename().string())) {
        // The options are loaded here only when the password does not come from input, so an
        // options error ends the run under the archive's name before the password is asked for.
        if (!options.PasswordFromStdin) {
            try {
                settings::LoadOptions();
            } catch (const settings::EOptionsError& failure) {
                return Refuse(archive, failure.what());
            }
        }
        std::string refusal;
        password = ArchivePassword(options.PasswordFromStdin, input, refusal);
        if (!refusal.empty())
            return Refuse(archive, refusal);
    }

    // A stop signal ends the decryption at its next chunk, so that the
    // decrypted copy goes with the run instead of outliving it.
    const StopSignals stop;
    ProgressReport report(stderr);
    const restore::ArchiveCheck check =
        restore::VerifyArchive(archive, password, [&stop, &report](const std::string& caption, int percent) {
            report.Show(caption, percent);
            QCoreApplication::processEvents();
            return !stop.Received();
        });
    report.Finish();
    platform::WipeSecret(password);
    // Tested before the result is looked at, since a run cut short by a signal proves nothing
    // about the archive.
    if (stop.Received()) {
        std::fprintf(stderr, "%s: verification interrupted\n", archive.c_str());
        return ExitInterrupted;
    }
    for (const std::string& held : check.Checked)
        std::printf("ok: %s\n", held.c_str());
    // Standard output is buffered when redirected; flushing keeps the "ok" lines ahead of a fault
    // written to standard error.
    std::fflush(stdout);
    if (!check.Whole())
        return Refuse(archive, "FAULT: " + check.Fault.reason);
    if (!check.Problems.empty()) {
        // Sound, but the backup says it could not save these.
        std::printf("%s:\n", restore::IncompleteText(check.Problems.size()).c_str());
        for (const catalog::ItemProblem& problem : check.Problems)
            std::printf("  %s: %s\n", problem.Item.c_str(), problem.Reason.c_str());
        std::printf("%s: the archive is whole, but incomplete\n", archive.c_str());
        return ExitIncomplete;
    }
    std::printf("%s: the archive is whole\n", archive.c_str());
    return ExitCompleted;
}

}  // namespace app

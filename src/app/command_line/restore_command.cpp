/*
 * Restores an archive without a window, and puts every refusal it can make before the first change
 * that the restore itself makes. RunRestoreCommand wraps RunRestore, which goes through settings,
 * archive path, identities, password, lock, unpacking and safety archive, and leaves with an exit
 * code at the first step that cannot go on. CommandLineRestoreChoice turns the unpacked selection
 * and the options into one choice, which both the safety archive and restore::RestoreAll are
 * given. One StopSignals object is asked during each long step, and messages go to standard error,
 * so that standard output carries just the path of the safety archive.
 */
#include "app/command_line/restore_command.h"

#include "app/command_line/archive_password.h"
#include "app/command_line/exit_codes.h"
#include "app/command_line/program_settings.h"
#include "app/command_line/progress_report.h"
#include "app/command_line/stop_signals.h"
#include "app/failure_text.h"
#include "app/leftovers.h"
#include "app/prefix_and_folder_lock.h"
#include "app/safety_archive.h"
#include "app/staging_folder_of_restore.h"
#include "archive/cab_decompressor.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "platform/registry/registry.h"
#include "platform/registry/wineserver_probe.h"
#include "platform/text_case.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "platform/wipe_secret.h"
#include "restore/restore_run.h"
#include "restore/unpack_run.h"
#include "settings/options.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

namespace {

// The text goes through "%s" because it holds paths and names, in which a percent sign would
// otherwise be read as a format.
void Tell(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool Contains(const std::vector<catalog::ComponentKind>& kinds, catalog::ComponentKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The position of the first name equal to name without regard to case; the
// list's size when there is none.
std::size_t Find(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find_if(names.begin(), names.end(), [&name](const std::string& other) {
        return platform::EqualIgnoringCase(other, name);
    });
    return static_cast<std::size_t>(found - names.begin());
}

// Each name gets its own quotes, so names with spaces stay apart in a message: anna and Bob Lee
// become "anna", "Bob Lee", and an empty list becomes the bare word none.
std::string Listed(const std::vector<std::string>& names) {
    if (names.empty())
        return "none";
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    return list;
}

// Spells the option as it is given on the command line, so that a refusal points at the one --map
// at fault among several.
std::string MapText(const IdentityMapping& mapping) {
    return "--map \"" + mapping.SavedName + "=" + mapping.PresentName + "\"";
}

// Only leaves take their tick from kinds; a node with children keeps the tick it had. A leaf's old
// tick is overwritten either way, so a named component becomes ticked even if the selection had it
// unticked.
void UncheckComponentsNotNamed(std::vector<restore::RestoreNode>& nodes,
                               const std::vector<catalog::ComponentKind>& kinds) {
    for (restore::RestoreNode& node : nodes) {
        if (node.Children.empty())
            node.Checked = Contains(kinds, node.Kind);
        UncheckComponentsNotNamed(node.Children, kinds);
    }
}

// Walks the tree depth first and adds names at leaves only, which gives tree order. The search in
// unmapped ignores case, so an identity with five ticked components is listed once.
void CollectUnmapped(const std::vector<restore::RestoreNode>& nodes, const std::vector<restore::MappingLine>& mappings,
                     std::vector<std::string>& unmapped) {
    for (const restore::RestoreNode& node : nodes) {
        // An unticked node hides its whole subtree, whatever the ticks below it say.
        if (!node.Checked)
            continue;
        CollectUnmapped(node.Children, mappings, unmapped);
        // A leaf without an identity name needs no mapping here and is never reported.
        if (node.Children.empty() && !node.IdentityName.empty() &&
            restore::FindTarget(mappings, node.IdentityName).empty() &&
            Find(unmapped, node.IdentityName) == unmapped.size())
            unmapped.push_back(node.IdentityName);
    }
}

}  // namespace

// Goes through the options in the order given and stops at the first fault. Each target is
// compared with the earlier ones only, so of two that clash the later is named: with a=Main and
// b=main, the refusal is about b=main.
std::optional<std::string> MappingTargetsRefusal(const CommandLineOptions& options,
                                                 const restore::PresentIdentities& present) {
    for (std::size_t at = 0; at < options.Mappings.size(); ++at) {
        const IdentityMapping& mapping = options.Mappings[at];
        if (Find(present.Names, mapping.PresentName) == present.Names.size())
            return MapText(mapping) + ": no identity here has the user name \"" + mapping.PresentName +
                   "\" (there are " + Listed(present.Names) + ")";
        for (std::size_t before = 0; before < at; ++before)
            if (platform::EqualIgnoringCase(options.Mappings[before].PresentName, mapping.PresentName))
                return MapText(mapping) + ": \"" + mapping.PresentName +
                       "\" already takes another saved identity; one identity takes one";
    }
    return std::nullopt;
}

std::optional<RestoreChoice> CommandLineRestoreChoice(const CommandLineOptions& options,
                                                      const restore::RestoreSelection& selection,
                                                      const restore::PresentIdentities& present, std::string& refusal) {
    // Asked again although RunRestore has already done so: the loop below indexes present.Names
    // and present.Ids with the result of Find, unchecked, and relies on each target having been
    // found here.
    if (const auto problem = MappingTargetsRefusal(options, present)) {
        refusal = *problem;
        return std::nullopt;
    }
    RestoreChoice choice;
    choice.Roots = selection.Roots;
    // An empty --only list means no narrowing, so the ticks of the selection stand; passing it on
    // would untick every leaf.
    if (!options.Components.empty())
        UncheckComponentsNotNamed(choice.Roots, options.Components);
    // The matches by user name are the starting point, and each --map then replaces the lines it
    // conflicts with.
    choice.Mappings = restore::MappingsByUserName(selection.SavedIdentities, present);
    for (std::size_t at = 0; at < options.Mappings.size(); ++at) {
        const IdentityMapping& mapping = options.Mappings[at];
        const std::size_t saved = Find(selection.SavedIdentities, mapping.SavedName);
        if (saved == selection.SavedIdentities.size()) {
            refusal = MapText(mapping) + ": the archive holds no identity \"" + mapping.SavedName + "\" (it holds " +
                      Listed(selection.SavedIdentities) + ")";
            return std::nullopt;
        }
        // Only earlier options are compared, without regard to case, so anna=x followed by Anna=y
        // is refused at the second.
        for (std::size_t before = 0; before < at; ++before) {
            if (platform::EqualIgnoringCase(options.Mappings[before].SavedName, mapping.SavedName)) {
                refusal = MapText(mapping) + ": \"" + mapping.SavedName + "\" is mapped twice";
                return std::nullopt;
            }
        }
        // From here on the spelling of the archive and of the prefix is used, not the one typed,
        // since the lookups ignore case.
        const std::string& savedName = selection.SavedIdentities[saved];
        const std::size_t target = Find(present.Names, mapping.PresentName);
        // Two lines may have to go: the one this saved identity had, and the one that filled the
        // target. If matching gave anna to anna and bob to bob, --map anna=bob removes both and
        // adds anna to bob; the saved bob is then without a target and is reported as unmapped if
        // a component of it is ticked.
        std::erase_if(choice.Mappings, [&](const restore::MappingLine& line) {
            return platform::EqualIgnoringCase(line.Pair.SavedName, savedName) ||
                   line.Pair.TargetId == present.Ids[target];
        });
        choice.Mappings.push_back({true, {savedName, present.Names[target], present.Ids[target]}});
    }
    // Comes last because it depends on the final ticks as well as the final mappings.
    CollectUnmapped(choice.Roots, choice.Mappings, choice.Unmapped);
    return choice;
}

namespace {

// A name without a folder is first looked for in the backup folder; any
// other name is a path, relative to the current folder.
fs::path ArchiveNamed(const std::string& given) {
    const fs::path path(given);
    // True for a bare name.pak but not for ./name.pak, so a leading ./ makes the current folder
    // count even when the backup folder holds an archive of that name.
    if (path.has_filename() && path.filename() == path) {
        const fs::path inBackupFolder = HostPathOf(catalog::GetBackupFolder()) / path;
        std::error_code error;
        if (fs::is_regular_file(inBackupFolder, error))
            return inBackupFolder;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // The dots in the path are folded as text, without following links. If the current folder
    // cannot be determined, the path is used as given and the caller's file check decides.
    return error ? path : absolute.lexically_normal();
}

// Opening an encrypted archive removes a plain archive of its name beside
// it, as what an interrupted encryption left. In the backup folder that is
// so; anywhere else it may be the user's own copy.
std::optional<std::string> PlainTwinRefusal(const fs::path& archive) {
    // Works on a copy, because replace_extension changes the path it is called on.
    const fs::path twin = fs::path(archive).replace_extension(catalog::kPlainArchiveExtension);
    std::error_code error;
    // The error forms do not throw. Folders that cannot be compared count as different, so a twin
    // that exists then leads to a refusal rather than to its removal.
    if (!fs::exists(twin, error) ||
        fs::equivalent(archive.parent_path(), HostPathOf(catalog::GetBackupFolder()), error))
        return std::nullopt;
    return "\"" + twin.string() + "\" lies beside it, and opening an encrypted archive removes a plain one of its " +
           "name. Restore that one, or move one of the two elsewhere first";
}

// The password leaves memory with the restore.
class Password {
public:
    // Covers each early return and exception in RunRestore. Unpack wipes the same string sooner,
    // through the reference from Text, so that it does not stay in memory during the restore.
    ~Password() { platform::WipeSecret(text_); }
    std::string& Text() { return text_; }

private:
    std::string text_;
};

// Strips spaces only, no tabs or line breaks. For two spaces, "ab" and one space, first is 2 and
// the last non-space is 3, so 3 - 2 + 1 = 2 characters are kept; a text of spaces gives an empty
// one.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The order of the tests sets the precedence: a refusal wins over a stop, a stop over an empty
// run, and only then is the result looked at for gaps.
int ReportOutcome(const restore::RestoreRunResult& result, const RestoreChoice& choice, bool signalled) {
    if (!result.Refusal.empty()) {
        Tell("Restore failed: " + result.Refusal);
        return ExitFailed;
    }
    // A received signal counts as an interruption even when the run came back with another
    // outcome.
    if (signalled || result.Outcome == platform::mrAbort) {
        Tell("Restore interrupted: what was restored before the stop stays restored");
        return ExitInterrupted;
    }
    if (result.Outcome == platform::mrNo) {
        Tell("Nothing to restore");
        return ExitNothingToRestore;
    }
    // Unmapped identities alone are enough to deny success, though RestoreAll reported no failed
    // item; a script sees ExitIncomplete.
    if (result.FailedItems.empty() && choice.Unmapped.empty()) {
        Tell("Restore completed successfully");
        return ExitCompleted;
    }
    for (const std::string& item : result.FailedItems)
        Tell("Not restored: " + item);
    // With two failed items and an unmapped anna this reads: 2 items were not restored; the
    // components of "anna" had no identity to go to.
    std::string gaps;
    if (!result.FailedItems.empty())
        gaps = std::to_string(result.FailedItems.size()) +
               (result.FailedItems.size() == 1 ? " item was not restored" : " items were not restored");
    if (!choice.Unmapped.empty())
        gaps += (gaps.empty() ? "" : "; ") + std::string("the components of ") + Listed(choice.Unmapped) +
                " had no identity to go to";
    Tell("Restore completed with problems: " + gaps);
    return ExitIncomplete;
}

// Unpacks the archive whole into the staging folder; ExitCompleted to go on,
// else the exit code, told. The password is wiped once used.
int Unpack(const std::string& archivePath, const std::string& stagingFolder, std::string& password,
           const StopSignals& stop, ProgressReport& progress) {
    // Parent of the decompressor, which is deleted with it. Declared before unpack, it is
    // destroyed after it, so the reference unpack holds stays valid for its whole life.
    QObject owner;
    auto* decompressor = new archive::TCabDecompressor(&owner);
    decompressor->Loaded();
    // Multiplies before dividing, as whole numbers would otherwise give 0 until the end: 512 of
    // 2048 is 51200 / 2048 = 25. A total of 0 shows 0 instead of dividing by it.
    decompressor->OnStatusChange = [&progress](std::uint64_t processed, std::uint64_t total) {
        progress.Show("Unpacking backup file", total ? static_cast<int>(processed * 100 / total) : 0);
    };
    // The closing 100 is held back after a stop or a failure, so a log does not show a broken
    // unpacking as finished.
    decompressor->OnEndDecompression = [&progress, &stop, decompressor] {
        if (!stop.Received() && !decompressor->Failed())
            progress.Show("Unpacking backup file", 100);
    };
    // The decompressor is the context of the connection, which therefore ends with it. StopSignals
    // outlives this function, and a signal during the later steps must not call into a deleted
    // object.
    QObject::connect(&stop, &StopSignals::Stopped, decompressor, [decompressor] {
        if (decompressor->Busy())
            decompressor->Abort();
    });
    restore::UnpackRun unpack(*decompressor,
                              {[&](const std::string& caption, int percent) {
                                   progress.Show(caption, percent);
                                   // Received changes only when the event loop reads the signal's
                                   // byte, so events have to be processed before it is asked;
                                   // without this call a stop would go unnoticed here.
                                   QCoreApplication::processEvents();
                                   return !stop.Received();
                               },
                               [](int) { QCoreApplication::processEvents(); }, [&] { return stop.Received(); }});
    const restore::UnpackOutcome unpacked = unpack.Execute(archivePath, stagingFolder, password);
    // Stands before the switch so that each outcome passes it.
    platform::WipeSecret(password);
    progress.Finish();
    switch (unpacked) {
    case restore::UnpackOutcome::Completed: break;
    case restore::UnpackOutcome::Failed: Tell("Unpacking failed: " + unpack.Error()); return ExitFailed;
    case restore::UnpackOutcome::NotFound:
        Tell("Restore failed: the archive went while it was opened");
        return ExitFailed;
    case restore::UnpackOutcome::Aborted: break;
    }
    QCoreApplication::processEvents();  // a signal that came at the end of unpacking
    // A completed unpacking ends here too if a signal was received, since RestoreAll has not yet
    // begun.
    if (stop.Received()) {
        Tell("Restore interrupted: nothing was changed");
        return ExitInterrupted;
    }
    return ExitCompleted;
}

int RunRestore(const CommandLineOptions& options, std::istream& input) {
    if (const auto problem = LoadProgramSettings()) {
        Tell("Restore failed: " + *problem);
        return ExitFailed;
    }
    // Needs LoadProgramSettings to have run, because that fixes the backup folder searched here.
    const fs::path archive = ArchiveNamed(options.Archive);
    std::error_code error;
    if (!fs::is_regular_file(archive, error)) {
        Tell("Restore failed: " + options.Archive + ": no such archive, neither in the backup folder \"" +
             HostPathOf(catalog::GetBackupFolder()).string() + "\" nor as a path");
        return ExitFailed;
    }
    // The unpacking takes a Windows path, so the archive has to be reachable through one of the
    // prefix's drives.
    const std::optional<std::string> archivePath = platform::ToWindowsPath(archive);
    if (!archivePath) {
        Tell("Restore failed: the archive \"" + archive.string() + "\" lies on no drive of the Wine prefix \"" +
             platform::CurrentPrefix().Root().string() + "\"");
        return ExitFailed;
    }
    // Read once and used both for the early check and for the choice after unpacking, so the two
    // judge the same identities.
    const restore::PresentIdentities present = restore::ReadPresentIdentities();
    // Wrong options answer ExitBadUsage, and they are found before a password is read or anything
    // is unpacked.
    if (const auto refusal = MappingTargetsRefusal(options, present)) {
        Tell("Restore refused: " + *refusal);
        return ExitBadUsage;
    }
    Password password;
    if (catalog::HasEncryptedExtensionIgnoringCase(archive.filename().string())) {
        std::string refusal;
        password.Text() = ArchivePassword(options.PasswordFromStdin, input, refusal);
        // An empty refusal means go on; the twin is looked for only once the password has been
        // obtained.
        if (refusal.empty())
            refusal = PlainTwinRefusal(archive).value_or("");
        if (!refusal.empty()) {
            Tell("Restore failed: " + archive.string() + ": " + refusal);
            return ExitFailed;
        }
    }
    if (platform::registry::WineserverRunning(platform::CurrentPrefix().Root())) {
        Tell("Restore refused: " + restore::WineRunningText());
        return ExitFailed;
    }

    // Lives until the function returns, so it spans repair, clean-up, unpacking, safety archive
    // and restore.
    const platform::RunLock lock = LockPrefixAndBackupFolder();
    if (!lock.Held()) {
        Tell("Restore refused: " + BusyRunMessage(lock));
        return ExitFailed;
    }
    if (const auto notice = PutBackInterruptedRestore(lock)) {
        Tell(notice->Text);
        // A notice by itself is only passed on to the user; this flag is what ends the run.
        if (notice->RunsRefused) {
            Tell("Restore refused: a component is still half replaced by an interrupted restore");
            return ExitFailed;
        }
    }
    for (const fs::path& leftover : RemoveLeftovers(lock))
        Tell("Removed the leftover of an earlier run that was stopped: " + leftover.string());

    // Until here SIGINT and SIGTERM keep the handling they had; from here they only set a flag
    // that the steps ask for. Being declared before staging, it is destroyed after it, so the
    // handlers are still in place while staging is torn down.
    StopSignals stop;
    ProgressReport progress(stderr);
    const StagingFolderOfRestore staging;
    if (const int unpacked = Unpack(*archivePath, staging.Folder(), password.Text(), stop, progress);
        unpacked != ExitCompleted)
        return unpacked;

    const restore::RestoreSelection selection = restore::ReadRestoreSelection(staging.Folder());
    std::string refusal;
    const std::optional<RestoreChoice> choice = CommandLineRestoreChoice(options, selection, present, refusal);
    if (!choice) {
        Tell("Restore refused: " + refusal);
        return ExitBadUsage;
    }
    for (const std::string& name : choice->Unmapped)
        Tell("The saved identity \"" + name + "\" has no identity of its user name here, so its components are " +
             "not restored; --map \"" + name + "=NAME\" names one");
    // Asked before the safety archive, so that none is made for a restore with nothing to do.
    if (!restore::CanRestore(choice->Roots, choice->Mappings)) {
        Tell("Nothing to restore");
        return ExitNothingToRestore;
    }

    // Nothing is written over before all of it is kept in a verified archive.
    const SafetyArchiveResult safety = MakeSafetyArchive(choice->Roots, choice->Mappings, archive.filename().string(),
                                                         {settings::Options.EncryptBackups, settings::Options.Password},
                                                         {[&](const std::string& statusLine, int percent) {
                                                              progress.Show(Trimmed(statusLine), percent);
                                                              QCoreApplication::processEvents();
                                                              return !stop.Received();
                                                          },
                                                          [&] { return stop.Received(); }});
    progress.Finish();
    switch (safety.Outcome) {
    // The path is flushed at once, so a script reading standard output has it even if the restore
    // below does not finish.
    case SafetyOutcome::Made:
        std::printf("%s\n", HostPathOf(safety.ArchivePath).string().c_str());
        std::fflush(stdout);
        break;
    case SafetyOutcome::NothingToKeep: break;
    case SafetyOutcome::Cancelled: Tell("Restore interrupted: nothing was changed"); return ExitInterrupted;
    case SafetyOutcome::Failed: Tell(SafetyArchiveFailedText(safety)); return ExitFailed;
    }

    // Up to here the prefix is as it was; the restore's changes begin below.
    const restore::RestoreRunResult result = restore::RestoreAll(choice->Roots, choice->Mappings, staging.Folder(),
                                                                 [&](const std::string& statusLine, int percent) {
                                                                     progress.Show(Trimmed(statusLine), percent);
                                                                     QCoreApplication::processEvents();
                                                                     return !stop.Received();
                                                                 });
    progress.Finish();
    return ReportOutcome(result, *choice, stop.Received());
}

}  // namespace

// Only registry errors are turned into an exit code; other exceptions pass through. When the
// handler runs, the locals of RunRestore are already destroyed, so the password is wiped and the
// default signal handling is back.
int RunRestoreCommand(const CommandLineOptions& options, std::istream& input) {
    // Reading the identities meets the prefix's registry before any run.
    try {
        return RunRestore(options, input);
    } catch (const ERegistryError& error) {
        Tell("Restore failed: " + UnhandledFailureText(error));
        return ExitFailed;
    }
}

}  // namespace app

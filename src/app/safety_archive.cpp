/*
 * Saves what a restore is about to overwrite as an archive of its own, and reports whether the
 * restore may begin. SafetySelection walks the restore tree through Written and turns what it
 * gathers into a backup selection. MakeSafetyArchive then checks the room, packs, verifies and
 * only after that reports the archive as made. The steps run in this order so that a lack of space
 * shows before any packing, and an archive that fails its check is deleted. The progress and
 * cancel hooks are shared by packing and verification.
 */
#include "app/safety_archive.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "app/safety_archive_name.h"
#include "archive/cab_compressor.h"
#include "backup/disk_space.h"
#include "backup/staging_engine_folders.h"
#include "catalog/archive_names.h"
#include "catalog/archive_parts.h"
#include "catalog/backup_folder.h"
#include "catalog/components.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"
#include "restore/archive_verification.h"
#include "restore/restore_run.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using catalog::ComponentKind;
using catalog::StorageForm;

constexpr const char* kPackingCaption = QT_TRANSLATE_NOOP("Progress", "Creating safety archive");
constexpr const char* kVerifyingCaption = QT_TRANSLATE_NOOP("Progress", "Verifying safety archive");

// What the restore would write over: a folder or a file of the kind it
// replaces, links followed. Where nothing is, or something of the other kind
// stands (which the restore refuses to replace), there is nothing to keep.
bool PlaceHolds(const std::string& place, bool folder) {
    if (place.empty())
        return false;
    struct stat info;
    const fs::path host = platform::ToHostPath(place);
    return !host.empty() && ::stat(host.c_str(), &info) == 0 &&
           (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

// The two dump forms count as something to keep without a look at the disk. The others count only
// if their place exists and is of the right type. Common components pass an empty identityId.
bool HasSomethingToKeep(const catalog::ComponentRow& component, const std::string& identityId) {
    switch (component.Form) {
    case StorageForm::AccountsDump:
    case StorageForm::IdentityDump: return true;
    case StorageForm::MessageStore:
    case StorageForm::Folder: return PlaceHolds(component.Place(identityId), true);
    case StorageForm::SingleFile: return PlaceHolds(component.Place(identityId), false);
    }
    return false;
}

// Gathers the components over all roots. Vectors keep the identities in the order first met, which
// SafetySelection passes on.
struct Written {
    std::vector<std::pair<std::string, std::vector<ComponentKind>>> identities;  // target id, its components
    std::vector<ComponentKind> common;

    // Two archived identities can be mapped to the same present one; without this test its
    // component would be listed, and saved, twice.
    static void Add(std::vector<ComponentKind>& kinds, ComponentKind kind) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }

    void Collect(const restore::RestoreNode& node, const std::vector<restore::MappingLine>& mappings) {
        // An unchecked node ends the walk for its whole branch, so a checked child below it does
        // not count.
        if (!node.Checked)
            return;
        for (const restore::RestoreNode& child : node.Children)
            Collect(child, mappings);
        // Only a leaf with items stands for a component; groups have done their work in the loop
        // above, and a checked leaf without items adds nothing.
        if (!node.Children.empty() || node.Items.empty())
            return;
        const catalog::ComponentRow& component = catalog::Component(node.Kind);
        if (node.IdentityName.empty()) {
            if (HasSomethingToKeep(component, {}))
                Add(common, node.Kind);
            return;
        }
        // From here on the present identity counts, not the archived one: its id decides both
        // which place is looked at and where the kind is filed. An empty id means the mappings
        // lead nowhere, and the component is left out.
        const std::string targetId = restore::FindTarget(mappings, node.IdentityName);
        if (targetId.empty() || !HasSomethingToKeep(component, targetId))
            return;
        auto identity = std::find_if(identities.begin(), identities.end(),
                                     [&](const auto& entry) { return entry.first == targetId; });
        if (identity == identities.end()) {
            identities.emplace_back(targetId, std::vector<ComponentKind>{});
            // Taken anew because emplace_back invalidates the end iterator and may move the
            // elements.
            identity = std::prev(identities.end());
        }
        Add(identity->second, node.Kind);
    }
};

// The kinds in tree order, as the backup walks them.
std::vector<backup::BackupTreeNode> ItemsOf(std::vector<ComponentKind> kinds, const std::string& identityId) {
    // Tree order is the numeric order of ComponentKind, so moving its enumerators changes the
    // order of the selection. The vector is a copy, and the caller's stays as gathered.
    std::sort(kinds.begin(), kinds.end());
    std::vector<backup::BackupTreeNode> items;
    for (ComponentKind kind : kinds)
        items.push_back({true, kind, identityId, {}});
    return items;
}

// The folder the safety backup stages in, below the restore's own.
std::string OwnStagingFolder() {
    return platform::JoinPath(backup::StagingFolderPath(), "Safety archive");
}

// Why the staged copies and the archive do not fit where they go, or nothing.
std::optional<std::string> WhyNoRoom(const std::vector<backup::BackupTreeNode>& selection, bool encrypted) {
    const auto shortfall = backup::BackupSpaceShortfall(selection, OwnStagingFolder(), encrypted);
    if (!shortfall)
        return std::nullopt;
    // The three values go in through one arg call, so a "%3" within the folder's name is not taken
    // for a placeholder, as it could be with chained calls.
    return QCoreApplication::translate("SafetyArchive",
                                       "it needs about %1 on the disk of %2, where %3 are free. Free some space there "
                                       "(or choose a backup folder on another disk), then restore again")
        .arg(QString::fromStdString(backup::ByteCountText(shortfall->Needed)), QString::fromStdString(shortfall->Where),
             QString::fromStdString(backup::ByteCountText(shortfall->Free)))
        .toStdString();
}

// Aborts the compressor once the run is to stop; outside the event that
// notices it, as a cancel button does.
void AbortWhenStopped(archive::TCabCompressor& compressor, bool stop) {
    // The zero timer fires from the event loop, after the handler that asked for the stop has
    // returned. The compressor is also the timer's context, so the call is dropped if it is
    // destroyed first. Busy is asked again because packing may have ended in between.
    if (stop && compressor.Busy() && !compressor.Aborting())
        QTimer::singleShot(0, &compressor, [&compressor] {
            if (compressor.Busy())
                compressor.Abort();
        });
}

}  // namespace

std::vector<backup::BackupTreeNode> SafetySelection(const std::vector<restore::RestoreNode>& roots,
                                                    const std::vector<restore::MappingLine>& mappings) {
    // One Written serves all roots, so an identity met under several of them still gets one node.
    // If one source brings kinds 3 and 1 to a present identity and another brings 1, that node
    // holds 1 and 3.
    Written written;
    for (const restore::RestoreNode& root : roots)
        written.Collect(root, mappings);
    std::vector<backup::BackupTreeNode> selection;
    if (!written.identities.empty()) {
        backup::BackupTreeNode identities{true, {}, {}, {}};
        for (const auto& [id, kinds] : written.identities)
            identities.Children.push_back({true, {}, id, ItemsOf(kinds, id)});
        selection.push_back(std::move(identities));
    }
    if (!written.common.empty())
        selection.push_back({true, {}, {}, ItemsOf(written.common, {})});
    return selection;
}

SafetyArchiveResult MakeSafetyArchive(const std::vector<restore::RestoreNode>& roots,
                                      const std::vector<restore::MappingLine>& mappings,
                                      const std::string& sourceArchiveName, const backup::BackupEncryption& encryption,
                                      const SafetyArchiveHooks& hooks) {
    // Outcome starts as Failed, so the failing paths below set just the Reason and return.
    SafetyArchiveResult result;
    // The hook may be left empty, and calling an empty std::function would throw.
    const auto cancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    try {
        const std::vector<backup::BackupTreeNode> selection = SafetySelection(roots, mappings);
        if (!backup::HasCheckedItem(selection)) {
            result.Outcome = SafetyOutcome::NothingToKeep;
            return result;
        }
        // Encryption asked for with an empty password counts as none, both in the estimate of room
        // and in the password given to the check.
        const bool encrypted = encryption.encrypt && !encryption.password.empty();
        if (const auto why = WhyNoRoom(selection, encrypted)) {
            result.Reason = *why;
            return result;
        }

        // Owns the compressor and deletes it when the block is left, by return or exception alike.
        // It stands before run, which refers to the compressor and is therefore destroyed first.
        QObject owner;
        auto* compressor = new archive::TCabCompressor(&owner);
        compressor->Loaded();
        compressor->OnStatusChange = [&](std::uint64_t processed, std::uint64_t total) {
            // Multiplied before dividing, as integers would otherwise give 0 until the end: 50 of
            // 200 is 5000 / 200 = 25. A total of 0 reports 0 instead of dividing by it.
            const bool goOn =
                catalog::ReportProgress(hooks.progress, kPackingCaption, total ? int(processed * 100 / total) : 0);
            // A stop can come from either side, the progress callback's answer or the cancelled
            // hook.
            AbortWhenStopped(*compressor, !goOn || cancelled());
        };
        backup::BackupRun run(
            *compressor,
            {hooks.progress, [&](int percent) { catalog::ReportProgress(hooks.progress, kPackingCaption, percent); },
             cancelled},
            {encryption.encrypt, encryption.password});
        run.OwnStagingFolder = OwnStagingFolder();
        // Marked from the start: the cabinets of a set name each other.
        run.NameOnceMade = [&sourceArchiveName](const std::string& name) {
            return SafetyArchiveName(name, sourceArchiveName);
        };
        const backup::BackupOutcome outcome = run.Execute(selection, catalog::MakeBackupFileName());
        // Only Completed goes on to the check; the other outcomes return from inside the switch.
        switch (outcome) {
        case backup::BackupOutcome::Completed: break;
        case backup::BackupOutcome::CompletedWithProblems:
            // Something that is there could not be saved, so the restore
            // would remove it for good.
            catalog::DeleteArchive(run.ArchivePath());
            // Names the first problem alone; this outcome is taken to mean that there is at least
            // one, since front() needs it.
            result.Reason = "it could not hold " + backup::ProblemLine(run.Problems().front());
            return result;
        case backup::BackupOutcome::NothingToBackUp: result.Outcome = SafetyOutcome::NothingToKeep; return result;
        case backup::BackupOutcome::Aborted: result.Outcome = SafetyOutcome::Cancelled; return result;
        case backup::BackupOutcome::Failed: result.Reason = run.Error(); return result;
        }

        catalog::ReportProgress(hooks.progress, kVerifyingCaption, 0);
        const restore::ArchiveCheck check = restore::VerifyArchive(
            platform::ToHostPath(run.ArchivePath()), encrypted ? encryption.password : std::string(), hooks.progress);
        // Asked before the result of the check is judged, so that a stop by the user is reported
        // as Cancelled and not as a faulty archive.
        if (cancelled()) {
            catalog::DeleteArchive(run.ArchivePath());
            result.Outcome = SafetyOutcome::Cancelled;
            return result;
        }
        if (!check.Whole()) {
            catalog::DeleteArchive(run.ArchivePath());
            result.Reason = "the archive made did not pass its check: " + check.Fault.reason;
            return result;
        }
        catalog::ReportProgress(hooks.progress, kVerifyingCaption, 100);
        result.ArchivePath = run.ArchivePath();
        // Set after the check has passed, so an exception from packing or checking leaves the
        // outcome at Failed.
        result.Outcome = SafetyOutcome::Made;
    } catch (const std::exception& error) {
        // The text may be empty; SafetyArchiveFailedText then puts "an unexpected error" in its
        // place.
        result.Reason = error.what();
    }
    return result;
}

std::string SafetyArchiveFailedText(const SafetyArchiveResult& result) {
    // The reason is set into the middle of a sentence that brings its own full stop, so the
    // reasons written above start in lower case and end without one.
    return QCoreApplication::translate("SafetyArchive",
                                       "The restore did not begin, and nothing was changed: the safety archive that "
                                       "keeps what the restore replaces could not be made in the backup folder "
                                       "\"%1\": %2.")
        .arg(QString::fromStdString(catalog::GetBackupFolder()),
             result.Reason.empty() ? QCoreApplication::translate("SafetyArchive", "an unexpected error")
                                   : QString::fromStdString(result.Reason))
        .toStdString();
}

}  // namespace app

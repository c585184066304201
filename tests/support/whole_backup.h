#pragma once

// A whole backup and its restore plan without the windows, for the restore
// round trip and its benchmark: stage everything of the current prefix as a
// backup run does, pack and unpack with the cabinet components, and read the
// index back into the tree and mappings that a restore wizard offers with
// everything checked. Header only, so the benchmarks can use it too; the
// cabinet steps need a QCoreApplication.

#include "archive/cab_compressor.h"
#include "archive/cab_decompressor.h"
#include "backup/staging_engine.h"
#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"
#include "restore/restore_plan.h"
#include "restore/restore_selection.h"
#include "restore/unpack_run.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Every identity's components in list order, then the address book, My
// Documents and Favorites, and the index beside them.
inline void StageEverything(const std::string& stagingFolder) {
    std::vector<std::string> lines;
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    for (int number = 0; number < static_cast<int>(identities.size()); ++number) {
        const std::string& id = identities[static_cast<std::size_t>(number)];
        backup::CopyMessages(lines, stagingFolder, {}, id, number);
        backup::CopyAccounts(lines, stagingFolder, {}, id, number);
        backup::CopyRules(lines, stagingFolder, {}, id, number);
        backup::CopyBlockedSenders(lines, stagingFolder, {}, id, number);
        backup::CopySignatures(lines, stagingFolder, {}, id, number);
        backup::CopySettings(lines, stagingFolder, {}, id, number);
    }
    backup::CopyAddressBook(lines, stagingFolder, {});
    backup::CopyMyDocuments(lines, stagingFolder, {});
    backup::CopyFavorites(lines, stagingFolder, {});
    catalog::SaveIndexFile(platform::JoinPath(stagingFolder, catalog::kIndexFileName), lines);
}

// Waits in the event loop, as the program's windows do, so the worker has
// the processor to itself.
template <typename Component>
void WaitForCabinetRun(const Component& component) {
    QEventLoop loop;
    QObject::connect(&component, &Component::Ended, &loop, &QEventLoop::quit);
    if (component.Busy())
        loop.exec();
    QCoreApplication::processEvents();
    if (component.Failed())
        throw std::runtime_error(component.LastError());
}

// Every file directly in a host folder into one cabinet.
inline void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& cabinet) {
    QObject owner;
    auto* compressor = new archive::TCabCompressor(&owner);
    compressor->Loaded();
    compressor->SetCabFileName(cabinet.string());
    // One cabinet however large, as a backup run packs.
    compressor->SetMaxCabSize(2147483647);
    compressor->AddFiles(folder.string() + "/", "*.*", false, false);
    compressor->Compress();
    WaitForCabinetRun(*compressor);
}

// Every entry of a cabinet into a host folder.
inline void UnpackCabinet(const std::filesystem::path& cabinet, const std::filesystem::path& folder) {
    QObject owner;
    auto* decompressor = new archive::TCabDecompressor(&owner);
    decompressor->Loaded();
    decompressor->SetCabFileName(cabinet.string());
    decompressor->SetTargetDir(folder.string() + "/");
    for (int i = 0; i < decompressor->FileCount(); ++i)
        decompressor->Files(i).SetSelected(true);
    decompressor->Extract();
    WaitForCabinetRun(*decompressor);
}

// An archive (a Windows path) unpacked into a staging folder as a restore
// unpacks it, password and all: "" when it completed, else why not.
inline std::string UnpackAsRestore(const std::string& archive, const std::string& stagingFolder,
                                   const std::string& password = "") {
    QObject owner;
    auto* decompressor = new archive::TCabDecompressor(&owner);
    decompressor->Loaded();
    restore::UnpackRun unpack(*decompressor,
                              {[](const std::string&, int) { return true; }, [](int) {}, [] { return false; }});
    if (unpack.Execute(archive, stagingFolder + "\\", password) == restore::UnpackOutcome::Completed)
        return "";
    return "failed: " + unpack.Error();
}

struct IndexPlan {
    std::vector<std::unique_ptr<restore::TMyItem>> Items;  // what the nodes point into
    std::vector<restore::RestoreNode> Roots;
    std::vector<restore::MappingLine> Mappings;
};

// The index in the staging folder as the restore wizard first shows it,
// everything checked, each saved identity mapped to the present identity of
// its user name.
inline IndexPlan PlanFromIndex(const std::string& stagingFolder) {
    restore::RestoreSelection selection = restore::ReadRestoreSelection(stagingFolder);
    IndexPlan plan;
    plan.Mappings = restore::MappingsByUserName(selection.SavedIdentities, restore::ReadPresentIdentities());
    plan.Items = std::move(selection.Index);
    plan.Roots = std::move(selection.Roots);
    return plan;
}

}  // namespace testsupport

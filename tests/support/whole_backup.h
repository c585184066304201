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
#include "catalog/components.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"
#include "platform/text_case.h"
#include "restore/restore_plan.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <deque>
#include <filesystem>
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

struct IndexPlan {
    std::deque<restore::TMyItem> Items;
    std::vector<restore::RestoreNode> Roots;
    std::vector<restore::MappingLine> Mappings;
};

// The index in the staging folder as a restore wizard shows it, everything
// checked: under "Identities" each saved identity with its components, under
// "Common" the address book, My Documents and Favorites; each saved identity
// mapped to the first present identity of its user name in any case.
inline IndexPlan PlanFromIndex(const std::string& stagingFolder) {
    IndexPlan plan;
    std::vector<std::string> savedNames;
    for (const std::string& line : catalog::LoadIndexFile(platform::JoinPath(stagingFolder, catalog::kIndexFileName))) {
        const catalog::IndexEntry entry = catalog::ParseIndexLine(line);
        plan.Items.push_back({entry.StagedName, entry.Origin, entry.IdOrAttr, entry.IdentityNumber, entry.UserName});
        bool known = entry.UserName.empty();
        for (const std::string& name : savedNames)
            known = known || platform::EqualIgnoringCase(name, entry.UserName);
        if (!known)
            savedNames.push_back(entry.UserName);
    }
    auto component = [&](catalog::ComponentKind kind, const char* ext, const std::string& userName) {
        restore::RestoreNode node{true, kind, userName, ext, {}, {}};
        for (const restore::TMyItem& item : plan.Items)
            if (platform::EqualIgnoringCase(catalog::StagedNameExtension(item.StagedName), ext) &&
                platform::EqualIgnoringCase(item.UserName, userName))
                node.Items.push_back(&item);
        return node;
    };
    auto group = [&](const std::string& name,
                     const std::vector<std::pair<catalog::ComponentKind, const char*>>& kinds) {
        restore::RestoreNode node{true, {}, name, "", {}, {}};
        for (const auto& [kind, ext] : kinds) {
            restore::RestoreNode child = component(kind, ext, name);
            if (!child.Items.empty())
                node.Children.push_back(std::move(child));
        }
        return node;
    };

    using enum catalog::ComponentKind;
    restore::RestoreNode identities{true, {}, "", "", {}, {}};
    for (const std::string& name : savedNames)
        identities.Children.push_back(group(name, {{Messages, ".dbx"},
                                                   {Accounts, ".acc"},
                                                   {MessageRules, ".rul"},
                                                   {BlockedSenders, ".bsl"},
                                                   {Signatures, ".sig"},
                                                   {Settings, ".set"}}));
    if (!identities.Children.empty())
        plan.Roots.push_back(std::move(identities));
    restore::RestoreNode common = group("", {{AddressBook, ".wab"}, {MyDocuments, ".doc"}, {Favorites, ".fav"}});
    if (!common.Children.empty())
        plan.Roots.push_back(std::move(common));

    std::vector<std::string> presentIds;
    mailenv::GetIdentityList(presentIds);
    for (const std::string& name : savedNames) {
        for (const std::string& id : presentIds) {
            const std::string presentName = mailenv::GetIdentityUserName(id);
            if (!platform::EqualIgnoringCase(presentName, name))
                continue;
            plan.Mappings.push_back({true, {name, presentName, id}});
            break;
        }
    }
    return plan;
}

}  // namespace testsupport

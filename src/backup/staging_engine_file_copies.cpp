/*
 * Stages the components that are plain files: a message store's folder, file by file, and a single
 * file such as the address book. Both routines ask the component for its Windows path, turn it
 * into a host path and note a gap when nothing is there. Otherwise they hand each file to a
 * StagedCopier and add an index line for each one it accepts. CopyMessages and CopyAddressBook are
 * the same routines with a fixed component and no callbacks for problems.
 */
#include "backup/staging_engine_file_copies.h"

#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "backup/staging_engine_staged_copy.h"
#include "backup/staging_error.h"
#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/windows_paths.h"

namespace backup {

std::optional<std::string> CopyMessageStore(const catalog::ComponentRow& component,
                                            std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                            const catalog::ProgressCallback& progress, const std::string& identityId,
                                            int identityNumber, const ProblemCallback& problems, FilesFromPlace* fromPlace) {
    const char* caption = component.CopyCaption;
    if (!catalog::ReportProgress(progress, caption, 0))
        return std::nullopt;

    const std::string storeRoot = component.Place(identityId);
    // Windows and host paths are kept side by side: the first for messages, the second for
    // reaching the files.
    const std::filesystem::path hostStore =
        storeRoot.empty() ? std::filesystem::path() : platform::ToHostPath(storeRoot);
    std::optional<std::string> gap;
    if (storeRoot.empty())
        gap = "no message store folder is set for the identity";
    else if (const auto why = WhyNoFolder(hostStore))
        gap = "the message store folder " + storeRoot + " " + *why;
    std::vector<platform::FileEntry> files;
    if (!gap) {
        std::error_code cause;
        std::vector<platform::FileEntry> found = platform::FindFiles(storeRoot, false, &cause);
        // Without a problems callback a listing error throws; with one it is told, and the files
        // found before the error are still staged.
        if (cause && !problems)
            throw EStagingError("Cannot read the folder " + storeRoot + ": " + cause.message());
        if (cause)
            problems({storeRoot, UnlistableFolderReason(cause)});
        // Filtering comes before the numbering, so that folders and other entries take no number
        // and do not count in the percentage.
        for (platform::FileEntry& entry : found)
            if (IsRegularFile(hostStore / entry.Name))
                files.push_back(std::move(entry));
    }

    // Listing a large store can take long, so the user may stop here before the first file is
    // staged. A gap found above is then dropped.
    if (!catalog::ReportProgress(progress, caption, 0))
        return std::nullopt;

    const StagedCopier copier(stagingFolder, platform::CopiedAttributes::FromSource);
    const std::string number = std::to_string(identityNumber);
    const std::string userName = mailenv::GetIdentityUserName(identityId);
    const long long count = static_cast<long long>(files.size());
    // K is the position in the list, not the number of files staged: for identity 2 with the
    // extension ".dbx", a failure of the second of three files leaves 2_0.dbx and 2_2.dbx.
    for (long long k = 0; k < count; ++k) {
        const std::string& name = files[k].Name;
        const std::string stagedName = number + '_' + std::to_string(k) + component.Extension;
        // The index line follows success, so the index names no file that was given up. It ties
        // the staged name to the file's own name, escaped for the index.
        if (copier.StageOrReport(ChildPath(storeRoot, name), (hostStore / name).native(), stagedName, problems,
                                 fromPlace))
            indexLines.push_back(
                catalog::FormatIndexLine({stagedName, catalog::EscapeIndexName(name), identityId, number, userName}));
        // Asked after the index line is written, so a stop leaves no staged file without its line.
        if (!catalog::ReportProgress(progress, caption, catalog::PercentOf(k + 1, count)))
            break;
    }
    catalog::ReportProgress(progress, caption, 100);
    return gap;
}

std::optional<std::string> CopySingleFile(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                                          const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                                          const ProblemCallback& problems, FilesFromPlace* fromPlace) {
    const char* caption = component.CopyCaption;
    if (!catalog::ReportProgress(progress, caption, 0))
        return std::nullopt;
    const std::string path = component.Place({});
    const std::filesystem::path hostPath = platform::ToHostPath(path);
    std::optional<std::string> gap;
    if (path.empty())
        gap = "it has no place on this system";
    else if (const auto why = WhyNoFile(hostPath))
        gap = path + " " + *why;
    if (!gap) {
        const std::string stagedName = component.StagedFileName;
        // The index carries the full Windows path here, and the identity fields stay empty, as the
        // file belongs to no single identity.
        if (StagedCopier(stagingFolder, platform::CopiedAttributes::FromSource)
                .StageOrReport(path, hostPath.native(), stagedName, problems, fromPlace))
            indexLines.push_back(catalog::FormatIndexLine({stagedName, path, "", "", ""}));
    }
    catalog::ReportProgress(progress, caption, 100);
    return gap;
}

// With no problems callback, an unreadable file ends the copy with EStagingError, and nothing is
// left to be taken from its place.
std::optional<std::string> CopyMessages(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                        const catalog::ProgressCallback& progress, const std::string& identityId,
                                        int identityNumber) {
    return CopyMessageStore(catalog::Component(catalog::ComponentKind::Messages), indexLines, stagingFolder, progress,
                            identityId, identityNumber);
}

std::optional<std::string> CopyAddressBook(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                           const catalog::ProgressCallback& progress) {
    return CopySingleFile(catalog::Component(catalog::ComponentKind::AddressBook), indexLines, stagingFolder, progress);
}

}  // namespace backup

#include "backup/staging_engine_file_copies.h"

#include "backup/backup_index.h"
#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

void CopyMessages(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    const char* caption = "Copying messages";
    if (!ReportProgress(progress, caption, 0)) return;

    const std::string storeRoot = mailenv::GetIdentityStoreRoot(identityId);
    std::vector<platform::FileEntry> files;
    if (!storeRoot.empty() && platform::DirectoryExists(storeRoot)) {
        const std::filesystem::path hostStore = platform::ToHostPath(storeRoot);
        for (platform::FileEntry& entry : platform::FindFiles(storeRoot, false))
            if (IsRegularFile(hostStore / entry.Name)) files.push_back(std::move(entry));
    }

    if (!ReportProgress(progress, caption, 0)) return;

    const std::string number = std::to_string(identityNumber);
    const std::string userName = mailenv::GetIdentityUserName(identityId);
    const long long count = static_cast<long long>(files.size());
    for (long long k = 0; k < count; ++k) {
        const std::string& name = files[k].Name;
        const std::string stagedName = number + '_' + std::to_string(k) + ".dbx";
        indexLines.push_back(FormatIndexLine({stagedName, name, identityId, number, userName}));
        platform::CopyFile(ChildPath(storeRoot, name), platform::JoinPath(stagingFolder, stagedName), false);
        if (!ReportProgress(progress, caption, PercentOf(k + 1, count))) break;
    }
    ReportProgress(progress, caption, 100);
}

void CopyAddressBook(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                     const ProgressCallback& progress) {
    const char* caption = "Copying address book";
    if (!ReportProgress(progress, caption, 0)) return;
    const std::string path = mailenv::GetAddressBookFile();
    if (!path.empty() && IsRegularFile(platform::ToHostPath(path))) {
        platform::CopyFile(path, platform::JoinPath(stagingFolder, "ab.wab"), false);
        indexLines.push_back(FormatIndexLine({"ab.wab", path, "", "", ""}));
    }
    ReportProgress(progress, caption, 100);
}

}  // namespace backup

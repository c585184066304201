#include "backup/staging_engine_file_copies.h"

#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "backup/staging_engine_staged_copy.h"
#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/windows_paths.h"

namespace backup {

void CopyMessageStore(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                      const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                      const std::string& identityId, int identityNumber) {
    const char* caption = component.CopyCaption;
    if (!catalog::ReportProgress(progress, caption, 0))
        return;

    const std::string storeRoot = component.Place(identityId);
    std::vector<platform::FileEntry> files;
    std::filesystem::path hostStore;
    if (!storeRoot.empty() && platform::DirectoryExists(storeRoot)) {
        hostStore = platform::ToHostPath(storeRoot);
        for (platform::FileEntry& entry : FindFilesToStage(storeRoot, false))
            if (IsRegularFile(hostStore / entry.Name))
                files.push_back(std::move(entry));
    }

    if (!catalog::ReportProgress(progress, caption, 0))
        return;

    const StagedCopier copier(stagingFolder, platform::CopiedAttributes::FromSource);
    const std::string number = std::to_string(identityNumber);
    const std::string userName = mailenv::GetIdentityUserName(identityId);
    const long long count = static_cast<long long>(files.size());
    for (long long k = 0; k < count; ++k) {
        const std::string& name = files[k].Name;
        const std::string stagedName = number + '_' + std::to_string(k) + component.Extension;
        copier.Copy(ChildPath(storeRoot, name), hostStore / name, stagedName);
        indexLines.push_back(catalog::FormatIndexLine({stagedName, name, identityId, number, userName}));
        if (!catalog::ReportProgress(progress, caption, catalog::PercentOf(k + 1, count)))
            break;
    }
    catalog::ReportProgress(progress, caption, 100);
}

void CopySingleFile(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                    const std::string& stagingFolder, const catalog::ProgressCallback& progress) {
    const char* caption = component.CopyCaption;
    if (!catalog::ReportProgress(progress, caption, 0))
        return;
    const std::string path = component.Place({});
    const std::filesystem::path hostPath = platform::ToHostPath(path);
    if (IsRegularFile(hostPath)) {
        const std::string stagedName = component.StagedFileName;
        StagedCopier(stagingFolder, platform::CopiedAttributes::FromSource).Copy(path, hostPath, stagedName);
        indexLines.push_back(catalog::FormatIndexLine({stagedName, path, "", "", ""}));
    }
    catalog::ReportProgress(progress, caption, 100);
}

void CopyMessages(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyMessageStore(catalog::Component(catalog::ComponentKind::Messages), indexLines, stagingFolder, progress,
                     identityId, identityNumber);
}

void CopyAddressBook(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                     const catalog::ProgressCallback& progress) {
    CopySingleFile(catalog::Component(catalog::ComponentKind::AddressBook), indexLines, stagingFolder, progress);
}

}  // namespace backup

#include "backup/staging_engine_registry_copies.h"

#include "backup/backup_index.h"
#include "mailenv/component_exporters.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"

namespace backup {

namespace {

using Exporter = std::string (*)(const std::string& fileName, const std::string& identityId);

void StageDump(std::vector<std::string>& indexLines, const std::string& stagingFolder,
               const std::string& identityId, int identityNumber, const std::string& userName,
               const char* extension, Exporter exporter) {
    const std::string number = std::to_string(identityNumber);
    const std::string stagedName = number + extension;
    const std::string keyPath = exporter(platform::JoinPath(stagingFolder, stagedName), identityId);
    indexLines.push_back(FormatIndexLine({stagedName, keyPath, identityId, number, userName}));
}

void CopyOneDump(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                 const ProgressCallback& progress, const std::string& identityId, int identityNumber,
                 const char* caption, const char* extension, Exporter exporter) {
    if (!ReportProgress(progress, caption, 0)) return;
    StageDump(indexLines, stagingFolder, identityId, identityNumber,
              mailenv::GetIdentityUserName(identityId), extension, exporter);
    ReportProgress(progress, caption, 100);
}

}  // namespace

void CopyAccounts(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber, "Copying accounts",
                ".acc", mailenv::ExportAccountsKey);
}

void CopyRules(std::vector<std::string>& indexLines, const std::string& stagingFolder,
               const ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber, "Copying rules",
                ".rul", mailenv::ExportRulesKey);
}

void CopyBlockedSenders(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                        const ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber,
                "Copying list of blocked senders", ".bsl", mailenv::ExportBlockSendersKey);
}

void CopySignatures(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                    const ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber, "Copying signatures",
                ".sig", mailenv::ExportSignaturesKey);
}

void CopySettings(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    static constexpr struct {
        const char* extension;
        Exporter exporter;
        int percentAfter;
    } kDumps[] = {
        {".set", mailenv::ExportMailKey, 18},
        {".se0", mailenv::ExportMainKey, 35},
        {".se1", mailenv::ExportColumnsKey, 45},
        {".se2", mailenv::ExportDontShowDialogsKey, 60},
        {".se3", mailenv::ExportMailNoteKey, 80},
        {".se4", mailenv::ExportNewsKey, 100},
    };
    const char* caption = "Copying settings";
    if (!ReportProgress(progress, caption, 0)) return;
    const std::string userName = mailenv::GetIdentityUserName(identityId);
    for (const auto& dump : kDumps) {
        StageDump(indexLines, stagingFolder, identityId, identityNumber, userName, dump.extension,
                  dump.exporter);
        if (!ReportProgress(progress, caption, dump.percentAfter)) return;
    }
}

}  // namespace backup

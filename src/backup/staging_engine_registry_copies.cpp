#include "backup/staging_engine_registry_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "catalog/backup_index.h"
#include "backup/staging_error.h"
#include "mailenv/component_exporters.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

using Exporter = std::string (*)(const std::string& fileName, const std::string& identityId);

// Makes the staged file empty, or says why the staging folder cannot take it.
std::error_code CreateEmptyFile(const std::filesystem::path& hostPath) {
    if (hostPath.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    const int descriptor = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return std::error_code(errno, std::generic_category());
    ::close(descriptor);
    return {};
}

bool HoldsData(const std::filesystem::path& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The exporter reports nothing, so the staged file is made here first, which
// tells why a staging folder cannot take it, and looked at afterwards: a dump
// holds at least its root line, and one that could not be written in full is
// removed.
void StageDump(std::vector<std::string>& indexLines, const std::string& stagingFolder,
               const std::string& identityId, int identityNumber, const std::string& userName,
               const char* extension, Exporter exporter) {
    const std::string number = std::to_string(identityNumber);
    const std::string stagedName = number + extension;
    const std::string staged = platform::JoinPath(stagingFolder, stagedName);
    const std::filesystem::path hostStaged = platform::ToHostPath(staged);
    if (const std::error_code cause = CreateEmptyFile(hostStaged))
        throw EStagingError("Cannot write " + staged + ": " + cause.message());
    const std::string keyPath = exporter(staged, identityId);
    if (!HoldsData(hostStaged))
        throw EStagingError("Cannot write " + staged + ": the dump of " + keyPath + " could not be written in full");
    indexLines.push_back(catalog::FormatIndexLine({stagedName, keyPath, identityId, number, userName}));
}

void CopyOneDump(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                 const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber,
                 const char* caption, const char* extension, Exporter exporter) {
    if (!catalog::ReportProgress(progress, caption, 0)) return;
    StageDump(indexLines, stagingFolder, identityId, identityNumber,
              mailenv::GetIdentityUserName(identityId), extension, exporter);
    catalog::ReportProgress(progress, caption, 100);
}

}  // namespace

void CopyAccounts(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber, "Copying accounts",
                ".acc", mailenv::ExportAccountsKey);
}

void CopyRules(std::vector<std::string>& indexLines, const std::string& stagingFolder,
               const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber, "Copying rules",
                ".rul", mailenv::ExportRulesKey);
}

void CopyBlockedSenders(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                        const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber,
                "Copying list of blocked senders", ".bsl", mailenv::ExportBlockSendersKey);
}

void CopySignatures(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                    const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyOneDump(indexLines, stagingFolder, progress, identityId, identityNumber, "Copying signatures",
                ".sig", mailenv::ExportSignaturesKey);
}

void CopySettings(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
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
    if (!catalog::ReportProgress(progress, caption, 0)) return;
    const std::string userName = mailenv::GetIdentityUserName(identityId);
    for (const auto& dump : kDumps) {
        StageDump(indexLines, stagingFolder, identityId, identityNumber, userName, dump.extension,
                  dump.exporter);
        if (!catalog::ReportProgress(progress, caption, dump.percentAfter)) return;
    }
}

}  // namespace backup

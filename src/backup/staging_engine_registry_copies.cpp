/*
 * Turns registry branches of one identity into files in the staging folder and describes them in
 * the index. CopyRegistryDumps goes through the component's table of dumps and hands each
 * extension and exporter to StageDump, which creates the file, lets the exporter fill it, checks
 * it and only then appends the index line. The functions named after a component just pick its
 * table row. A stop asked for by the progress callback takes effect between dumps, while a failed
 * dump ends the run with an exception.
 */
#include "backup/staging_engine_registry_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "backup/staging_error.h"
#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

// Makes the staged file empty, or says why the staging folder cannot take it.
std::error_code CreateEmptyFile(const std::filesystem::path& hostPath) {
    if (hostPath.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    // Truncating matters for the later check: with older content wiped, a size above zero can only
    // come from what is written after this.
    const int descriptor = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return std::error_code(errno, std::generic_category());
    ::close(descriptor);
    return {};
}

// A file that is gone, is not a regular one or has zero bytes counts as no data.
bool HoldsData(const std::filesystem::path& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The exporter reports nothing, so the staged file is made here first, which
// tells why a staging folder cannot take it, and looked at afterwards: a dump
// holds at least its root line, and one that could not be written in full is
// removed.
void StageDump(std::vector<std::string>& indexLines, const std::string& stagingFolder, const std::string& identityId,
               int identityNumber, const std::string& userName, const char* extension, catalog::DumpExporter exporter) {
    const std::string number = std::to_string(identityNumber);
    // Identity number 3 with extension ".set" gives "3.set"; a second dump with the same number
    // and extension would overwrite the first.
    const std::string stagedName = number + extension;
    const std::string staged = platform::JoinPath(stagingFolder, stagedName);
    const std::filesystem::path hostStaged = platform::ToHostPath(staged);
    if (const std::error_code cause = CreateEmptyFile(hostStaged))
        throw EStagingError("Cannot write " + staged + ": " + cause.message());
    // The exporter takes the Windows path, while the checks around it use the host path of the
    // same file. The key path it returns goes into the error message and the index line.
    const std::string keyPath = exporter(staged, identityId);
    if (!HoldsData(hostStaged))
        throw EStagingError("Cannot write " + staged + ": the dump of " + keyPath + " could not be written in full");
    // Reached only when the dump holds data, so a dump that failed leaves no line behind.
    indexLines.push_back(catalog::FormatIndexLine({stagedName, keyPath, identityId, number, userName}));
}

}  // namespace

void CopyRegistryDumps(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                       const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                       const std::string& identityId, int identityNumber) {
    const char* caption = component.CopyCaption;
    // Asked before anything is written: a stop here leaves neither files nor index lines.
    if (!catalog::ReportProgress(progress, caption, 0))
        return;
    // Looked up once, so the index lines of one run carry the same user name.
    const std::string userName = mailenv::GetIdentityUserName(identityId);
    for (const catalog::RegistryDump& dump : component.Dumps) {
        StageDump(indexLines, stagingFolder, identityId, identityNumber, userName, dump.Extension, dump.Export);
        // A stop returns just as a finished run does, and the dumps and lines made so far stay.
        if (!catalog::ReportProgress(progress, caption, dump.PercentAfter))
            return;
    }
}

// Extensions, order, percentages and exporters come from the catalog row, so a change to the dumps
// belongs there and not here.
void CopyAccounts(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyRegistryDumps(catalog::Component(catalog::ComponentKind::Accounts), indexLines, stagingFolder, progress,
                      identityId, identityNumber);
}

void CopyRules(std::vector<std::string>& indexLines, const std::string& stagingFolder,
               const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyRegistryDumps(catalog::Component(catalog::ComponentKind::MessageRules), indexLines, stagingFolder, progress,
                      identityId, identityNumber);
}

void CopyBlockedSenders(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                        const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyRegistryDumps(catalog::Component(catalog::ComponentKind::BlockedSenders), indexLines, stagingFolder, progress,
                      identityId, identityNumber);
}

void CopySignatures(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                    const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyRegistryDumps(catalog::Component(catalog::ComponentKind::Signatures), indexLines, stagingFolder, progress,
                      identityId, identityNumber);
}

// With six dumps the callback is asked up to seven times: once at 0 and once after each dump.
void CopySettings(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber) {
    CopyRegistryDumps(catalog::Component(catalog::ComponentKind::Settings), indexLines, stagingFolder, progress,
                      identityId, identityNumber);
}

}  // namespace backup

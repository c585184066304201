#include "backup/forms/backup_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

#include "archive/backup_crypt.h"
#include "archive/cab_error.h"
#include "backup/backup_folder_check.h"
#include "backup/backup_index.h"
#include "backup/backup_selection.h"
#include "backup/forms/bk_tree_node.h"
#include "backup/forms/my_cab_compressor.h"
#include "backup/staging_engine.h"
#include "backup/unfinished_archive.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/user_interaction.h"
#include "settings/options.h"

namespace backup {

namespace {


// Clears the encryption's progress handler when the call is over: the
// handler points into this window, which does not outlive the run.
struct EncryptionProgress {
    explicit EncryptionProgress(archive::ProgressCallback handler) { archive::ProgressHandler = std::move(handler); }
    ~EncryptionProgress() { archive::ProgressHandler = nullptr; }
};

}  // namespace

TBackupForm::TBackupForm(QWidget* owner)
    : TRunWindow(owner, {"BackupForm", "Создание отката ...", "&Cancel", {8, 4, 433, 54}, {8, 24, 417, 18},
                         {366, 64, 75, 25}})
{
}

void TBackupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Compressor)
        return;
    Compressor = new TMyCabCompressor(this);
    Compressor->OnStatusChange = [this](std::uint64_t processed, std::uint64_t total) {
        CabStatusChange(processed, total);
    };
    Compressor->OnBeginCompression = [this] { CabBeginCompression(); };
    Compressor->OnEndCompression = [this] { CabEndCompression(); };
    // Asked on the worker when the first cabinet is full: a second file could
    // not be restored, so the compressor is told to fail instead.
    Compressor->OnGetNextCab = [](std::string&, std::string&) {
        throw archive::ECabError("The backup does not fit into one cabinet file");
    };
    Timer->start();
}

void TBackupForm::closeEvent(QCloseEvent* event) { event->ignore(); }

void TBackupForm::reject() { CancelBtnClick(); }

void TBackupForm::TimerTimer()
{
    Timer->stop();
    int result = platform::mrCancel;
    try {
        RunBackup();
        result = !Staged ? platform::mrNo : Tag == 1 ? platform::mrAbort : platform::mrOk;
    } catch (...) {
        result = platform::mrCancel;
    }
    if (!unfinishedArchive_.empty())
        platform::DeleteFile(unfinishedArchive_);
    if (!StagingFolder.empty())
        RemoveStagingFolder();
    done(result);
}

void TBackupForm::RunBackup()
{
    Staged = false;
    IndexLines.clear();
    if (!BackupFolderWriteTest())
        throw std::runtime_error("Cannot create files in the backup folder \"" + GetBackupFolder() + "\"");
    StagingFolder = PrepareStagingFolder() + "\\";
    const std::vector<BackupTreeNode> selection = Tree ? ReadBackupTree(*Tree) : std::vector<BackupTreeNode>{};
    Staged = StageSelection(
        selection, IndexLines, StagingFolder,
        [this](const std::string& caption, int percent) { return ShowProgress(caption, percent); },
        [this] { return Tag != 0; });
    SaveIndexFile(platform::JoinPath(StagingFolder, kIndexFileName), IndexLines);
    if (Tag == 0 && Staged)
        BuildArchive();
}

void TBackupForm::BuildArchive()
{
    CabBeginCompression();
    const std::string archivePath = platform::JoinPath(GetBackupFolder(), ArchiveName);
    Compressor->ClearFiles();
    Compressor->SetMaxCabSize(MaxCabSize);
    unfinishedArchive_ = UnfinishedArchivePath(archivePath);
    Compressor->SetCabFileName(unfinishedArchive_);
    Compressor->AddFiles(StagingFolder, "*.*", true, false);

    QEventLoop packing;
    packing_ = &packing;
    packingEnded_ = false;
    Compressor->Compress();
    if (!packingEnded_)
        packing.exec();
    packing_ = nullptr;

    if (Tag != 0)
        return;
    if (Compressor->Failed())
        throw std::runtime_error(Compressor->LastError());
    if (Compressor->SpilledIntoNextCabinet())
        throw std::runtime_error("The backup does not fit into one cabinet file");
    if (settings::Options.EncryptBackups && !settings::Options.Password.empty()) {
        EncryptArchive(archivePath);
        return;
    }
    PublishArchive(unfinishedArchive_, archivePath);
    unfinishedArchive_.clear();
}

void TBackupForm::EncryptArchive(const std::string& archivePath)
{
    bool encrypted = false;
    const std::string target = SetFileExtension(archivePath, ".pak");
    {
        const EncryptionProgress progress(
            [this](const std::string& caption, int percent) { return ShowProgress(caption, percent); });
        ProgressBar->setValue(0);
        ProcessPending();
        encrypted = archive::EncryptBackup(unfinishedArchive_, target, settings::Options.Password);
    }
    platform::DeleteFile(unfinishedArchive_);
    unfinishedArchive_.clear();
    ProgressBar->setValue(100);
    ProcessPending();
    if (!encrypted) {
        if (Tag == 0)
            throw std::runtime_error("Crypt Error");
        return;
    }
    // Cancelled after the last chunk: the user was told nothing was made.
    if (Tag != 0)
        platform::DeleteFile(target);
}

bool TBackupForm::ShowProgress(const std::string& caption, int percent)
{
    const bool goOn = Tag == 0;
    Title->setTitle(QString::fromStdString(" " + caption + " "));
    ProgressBar->setValue(percent);
    ProcessPending();
    return goOn;
}

void TBackupForm::CabStatusChange(std::uint64_t bytesprocessed, std::uint64_t totalbytes)
{
    ProgressBar->setValue(totalbytes ? static_cast<int>(bytesprocessed * 100 / totalbytes) : 0);
    Title->setTitle(QStringLiteral(" Creating backup file "));
    ProcessPending();
}

void TBackupForm::CabBeginCompression()
{
    ProgressBar->setValue(0);
    ProcessPending();
}

void TBackupForm::CabEndCompression()
{
    ProgressBar->setValue(100);
    packingEnded_ = true;
    if (packing_)
        packing_->quit();
    ProcessPending();
}

void TBackupForm::CancelBtnClick()
{
    Tag = 1;
    if (Compressor && Compressor->Busy())
        Compressor->Abort();
    ProcessPending();
}

void TBackupForm::ProcessPending() { QCoreApplication::processEvents(); }

}  // namespace backup

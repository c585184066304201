#pragma once

#include "platform/forms/run_window.h"

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/item_problems.h"

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class TCheckTreeView;
}

namespace backup {

class TMyCabCompressor;

// The window that carries out a backup the wizard was confirmed for: it
// stages what the tree selects, saves the index, packs the staging folder
// into an archive in the backup folder and encrypts it when the options ask
// for it. It closes with mrOk (done), mrCancel (failed), mrAbort (cancelled
// by the user) or mrNo (nothing was selected); after mrOk, Problems names
// the items the archive lacks, after mrCancel, Error says why.
//
// Whatever the outcome, the staging folder is emptied, and only a complete
// archive ever carries an archive's name: a failed or cancelled run leaves
// nothing in the backup folder.
class TBackupForm : public platform::TRunWindow {
    Q_OBJECT
public:
    explicit TBackupForm(QWidget* owner);

    std::vector<std::string> IndexLines;
    std::string StagingFolder;  // with a trailing backslash, once prepared
    TMyCabCompressor* Compressor = nullptr;
    bool Staged = false;
    std::vector<catalog::ItemProblem> Problems;  // BackupRun::Problems
    std::string Error;                         // BackupRun::Error
    platform::TCheckTreeView* Tree = nullptr;  // the wizard's, which keeps it
    std::string ArchiveName;
    int Tag = 0;  // 1 once the user cancelled

    // The copy routines' and the encryption's progress: shows it, lets the
    // window handle what is pending, and answers false once cancelled.
    bool ShowProgress(const std::string& caption, int percent);

    void CabStatusChange(std::uint64_t bytesprocessed, std::uint64_t totalbytes);
    void CabBeginCompression();
    void CabEndCompression();
    void CancelBtnClick() override;
    void TimerTimer() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The close box does not stop a run; Cancel does.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ProcessPending();
};

}  // namespace backup

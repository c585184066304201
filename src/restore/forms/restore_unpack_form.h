#pragma once

#include "platform/forms/run_window.h"

#include <string>

#include "archive/cab_decompressor.h"

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace restore {

// A decompressor made in code: it hooks its owner at once, since no form
// loading does it.
class TMyCabDecompressor : public archive::TCabDecompressor {
    Q_OBJECT
public:
    explicit TMyCabDecompressor(QWidget* owner);
};

// The progress window of the first restore step: shows an unpack run
// (decrypting an encrypted archive, unpacking the plain archive whole into
// the staging folder) and closes with its outcome.
class TRestoreUnpackForm : public platform::TRunWindow {
    Q_OBJECT
public:
    explicit TRestoreUnpackForm(QWidget* owner);

    // 1 once the user asked to stop; every step reads it again.
    int Tag = 0;

    std::string FArchiveName;
    std::string FDestFolder;  // ends with a backslash
    std::string FPassword;

    TMyCabDecompressor* Decompressor() const { return FDecompressor; }
    // Why the run failed, once the window closed with mrCancel; empty otherwise.
    const std::string& Error() const { return error_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void TimerTimer() override;
    void CancelBtnClick() override;
    void ShowPercent(int percent);
    void ShowFinished();

    void StatusChange(std::uint64_t processed, std::uint64_t total);
    void BeginDecompression();
    void EndDecompression();
    bool DecryptProgress(const std::string& caption, int percent);

    TMyCabDecompressor* FDecompressor = nullptr;
    bool FArchiveFound = false;
    std::string error_;
};

// Unpacks the archive into the staging folder (ending with a backslash) in a
// modal progress window centred on owner. mrOk unpacked, mrCancel failed,
// mrAbort cancelled by the user, mrNo no such archive.
int UnpackBackup(const std::string& archiveName, const std::string& destFolder, const std::string& password,
                 QWidget* owner = nullptr);

// The same, keeping why it failed in reason (empty unless mrCancel).
int UnpackBackup(const std::string& archiveName, const std::string& destFolder, const std::string& password,
                 std::string& reason, QWidget* owner = nullptr);

}  // namespace restore

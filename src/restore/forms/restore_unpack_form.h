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

// The progress window of the first restore step: decrypts an encrypted
// archive into a temporary plain one, unpacks the plain archive whole into the
// staging folder, and closes with the outcome.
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

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void TimerTimer() override;
    void CancelBtnClick() override;
    void Unpack();
    void UnpackCabinet(const std::string& cabinet);
    void WaitForDecompressor();
    void ShowFinished();

    void StatusChange(std::uint64_t processed, std::uint64_t total);
    void BeginDecompression();
    void EndDecompression();
    bool DecryptProgress(const std::string& caption, int percent);

    TMyCabDecompressor* FDecompressor = nullptr;
    bool FArchiveFound = false;
};

// Unpacks the archive into the staging folder (ending with a backslash) in a
// modal progress window centred on owner. mrOk unpacked, mrCancel failed,
// mrAbort cancelled by the user, mrNo no such archive.
int UnpackBackup(const std::string& archiveName, const std::string& destFolder, const std::string& password,
                 QWidget* owner = nullptr);

}  // namespace restore

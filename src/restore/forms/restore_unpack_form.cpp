#include "restore/forms/restore_unpack_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "archive/backup_crypt.h"
#include "catalog/archive_names.h"
#include "platform/file_system.h"
#include "platform/user_interaction.h"
#include "platform/wipe_secret.h"

namespace restore {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kShowFinishedMilliseconds = 100;

// Lets the window live on for a moment: painting, the Cancel button.
void ProcessFor(int milliseconds)
{
    QEventLoop pause;
    QTimer::singleShot(milliseconds, &pause, &QEventLoop::quit);
    pause.exec();
}

// The temporary plain archive goes whatever the unpack did.
class TemporaryArchive {
public:
    explicit TemporaryArchive(std::string fileName) : fileName_(std::move(fileName)) { Remove(); }
    ~TemporaryArchive() { Remove(); }
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;

    const std::string& FileName() const { return fileName_; }

private:
    void Remove() const
    {
        if (platform::FileExists(fileName_))
            platform::DeleteFile(fileName_);
    }

    std::string fileName_;
};

}  // namespace

TMyCabDecompressor::TMyCabDecompressor(QWidget* owner) : archive::TCabDecompressor(owner)
{
    Loaded();
}

TRestoreUnpackForm::TRestoreUnpackForm(QWidget* owner)
    : TRunWindow(owner, {"TRestoreUnpackForm", "Извлечение данных из архива отката ...", "Отмена", {8, 8, 433, 49},
                         {8, 22, 417, 17}, {187, 64, 75, 25}})
{
}

void TRestoreUnpackForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FDecompressor)
        FormShow();
}

void TRestoreUnpackForm::FormShow()
{
    FDecompressor = new TMyCabDecompressor(this);
    FDecompressor->OnStatusChange = [this](std::uint64_t processed, std::uint64_t total) {
        StatusChange(processed, total);
    };
    FDecompressor->OnBeginDecompression = [this] { BeginDecompression(); };
    FDecompressor->OnEndDecompression = [this] { EndDecompression(); };
    Timer->start();
}

void TRestoreUnpackForm::TimerTimer()
{
    Timer->stop();
    int result = platform::mrOk;
    try {
        Unpack();
        if (!FArchiveFound)
            result = platform::mrNo;
        else if (Tag == 1)
            result = platform::mrAbort;
    } catch (...) {
        result = platform::mrCancel;
    }
    done(result);
}

// Esc and the close box ask to stop, like the button: the run closes the
// window with its outcome once it has stopped.
void TRestoreUnpackForm::reject()
{
    CancelBtnClick();
}

void TRestoreUnpackForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    CancelBtnClick();
}

void TRestoreUnpackForm::CancelBtnClick()
{
    Tag = 1;
    if (FDecompressor && FDecompressor->Busy())
        FDecompressor->Abort();
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::Unpack()
{
    if (!platform::FileExists(FArchiveName)) {
        FArchiveFound = false;
        return;
    }
    FArchiveFound = true;
    if (!catalog::HasEncryptedExtensionIgnoringCase(FArchiveName)) {
        UnpackCabinet(FArchiveName);
        return;
    }
    if (FPassword.empty())
        throw std::runtime_error("Crypt Error");
    archive::ProgressHandler = [this](const std::string& caption, int percent) {
        return DecryptProgress(caption, percent);
    };
    const TemporaryArchive plain(catalog::SetFileExtension(FArchiveName, ".qvx"));
    ProgressBar->setValue(0);
    QCoreApplication::processEvents();
    const bool decrypted = archive::DecryptBackup(FArchiveName, plain.FileName(), FPassword);
    // The handler would outlive this window.
    archive::ProgressHandler = nullptr;
    ShowFinished();
    if (decrypted)
        UnpackCabinet(plain.FileName());
    else if (Tag == 0)
        throw std::runtime_error("Crypt Error");
}

void TRestoreUnpackForm::UnpackCabinet(const std::string& cabinet)
{
    if (Tag != 0)
        return;
    ProgressBar->setValue(0);
    QCoreApplication::processEvents();
    FDecompressor->SetCabFileName(cabinet);
    FDecompressor->SetTargetDir(FDestFolder);
    for (int index = 0; index < FDecompressor->FileCount(); ++index)
        FDecompressor->Files(index).SetSelected(true);
    FDecompressor->Extract();
    WaitForDecompressor();
    // Part of the archive is no archive: the restore must not go on with it.
    if (Tag == 0 && FDecompressor->Failed())
        throw std::runtime_error(FDecompressor->LastError());
    ShowFinished();
}

// The window keeps working while the worker unpacks; Busy is looked at
// every 50 ms.
void TRestoreUnpackForm::WaitForDecompressor()
{
    if (!FDecompressor->Busy())
        return;
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    connect(&poll, &QTimer::timeout, &wait, [this, &wait] {
        if (!FDecompressor->Busy())
            wait.quit();
    });
    poll.start();
    wait.exec();
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::ShowFinished()
{
    ProgressBar->setValue(100);
    QCoreApplication::processEvents();
    ProcessFor(kShowFinishedMilliseconds);
}

void TRestoreUnpackForm::StatusChange(std::uint64_t processed, std::uint64_t total)
{
    ProgressBar->setValue(total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(processed * 100 / total, 100)));
    Title->setTitle(QStringLiteral(" Unpacking backup file "));
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::BeginDecompression()
{
    ProgressBar->setValue(0);
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::EndDecompression()
{
    ProgressBar->setValue(100);
    QCoreApplication::processEvents();
}

bool TRestoreUnpackForm::DecryptProgress(const std::string& caption, int percent)
{
    const bool goOn = Tag == 0;
    Title->setTitle(QString::fromStdString(" " + caption + " "));
    ProgressBar->setValue(percent);
    QCoreApplication::processEvents();
    return goOn;
}

int UnpackBackup(const std::string& archiveName, const std::string& destFolder, const std::string& password,
                 QWidget* owner)
{
    TRestoreUnpackForm form(owner);
    form.FArchiveName = archiveName;
    form.FDestFolder = destFolder;
    form.FPassword = password;
    const int result = form.exec();
    platform::WipeSecret(form.FPassword);
    return result;
}

}  // namespace restore

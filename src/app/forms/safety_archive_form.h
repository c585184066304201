#pragma once

#include "platform/forms/run_window.h"

#include <string>
#include <vector>

#include "app/safety_archive.h"
#include "restore/restore_plan.h"

namespace app {

// The run window that makes the safety archive between the restore wizard's
// OK and the restore run: a status line over a progress bar and Cancel. It
// starts from a one-shot timer once shown and closes with mrOk (the archive
// is made and verified), mrNo (there was nothing to keep), mrAbort
// (cancelled) or mrCancel (it could not be made; Result() says why). Only
// after mrOk or mrNo may the restore begin. It reads the options' encryption.
class TSafetyArchiveForm : public platform::TRunWindow {
    Q_OBJECT
public:
    TSafetyArchiveForm(std::vector<restore::RestoreNode> roots, std::vector<restore::MappingLine> mappings,
                       std::string sourceArchiveName, QWidget* owner);

    // The cancel flag: 0 while the run may go on, 1 once Cancel was pressed.
    int Tag = 0;

    const SafetyArchiveResult& Result() const { return result_; }

    // Esc and the window's close button cancel; the run closes the window.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TimerTimer() override;
    void CancelBtnClick() override;
    bool ShowProgress(const std::string& caption, int percent);

    std::vector<restore::RestoreNode> roots_;
    std::vector<restore::MappingLine> mappings_;
    std::string sourceArchiveName_;
    SafetyArchiveResult result_;
};

}  // namespace app

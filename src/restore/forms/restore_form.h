#pragma once

#include "platform/forms/run_window.h"

#include <string>
#include <vector>

#include "restore/restore_plan.h"
#include "restore/restore_run.h"

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace restore {

// The restore run window: a status line over a progress bar and Cancel. It
// starts the run from a one-shot timer once it is shown and closes with the
// outcome: mrOk done, mrCancel failed or refused (Result() says why, for
// RestoreFailedText), mrAbort cancelled, mrNo nothing to restore.
class TRestoreForm : public platform::TRunWindow {
    Q_OBJECT
public:
    // The tree's nodes and the mapping lines as the wizard hands them over;
    // the items the nodes point to must outlive the form. stagingFolder is
    // the Windows path of the staging folder.
    TRestoreForm(std::vector<RestoreNode> roots, std::vector<MappingLine> mappings, std::string stagingFolder,
                 QWidget* owner);

    // The cancel flag: 0 while the run may go on, 1 once Cancel was pressed.
    int Tag = 0;

    const RestoreRunResult& Result() const { return result_; }

    // Esc and the window's close button cancel; the run closes the window.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TimerTimer() override;
    void CancelBtnClick() override;
    bool ShowProgress(const std::string& statusLine, int percent);

    std::vector<RestoreNode> roots_;
    std::vector<MappingLine> mappings_;
    std::string stagingFolder_;
    RestoreRunResult result_;
};

}  // namespace restore

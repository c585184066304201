/*
 * Brings the program from its stored options to a running event loop and maps stop signals onto
 * closing its windows. A failed step shows its message and returns before the main window exists,
 * so later steps may rely on the earlier ones. The instance and its message handler are set up
 * before the start-up dialogs, whose own event loops can already deliver a message from a second
 * start. The stop handler comes last, just before the window, and works by asking Qt for the modal
 * widget on top rather than by knowing the dialogs.
 */
#include "app/forms/program_run.h"

#include "app/activation_message.h"
#include "app/app_file_path.h"
#include "app/command_line/stop_signals.h"
#include "app/forms/main_form.h"
#include "app/program_info.h"
#include "app/startup.h"
#include "catalog/backup_folder.h"
#include "mailenv/user_profiles.h"
#include "platform/executable_path.h"
#include "platform/forms/pictures.h"
#include "platform/registry/registry.h"
#include "platform/single_instance.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"
#include "settings/missing_password.h"
#include "settings/options.h"
#include "settings/password_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <memory>

namespace app {

namespace {

constexpr int kCloseStepMilliseconds = 50;

// Cancels the dialog on top, or ends the program when none is left; true
// when there was one.
bool CloseTopDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        QApplication::quit();
        return false;
    }
    // A dialog goes through reject(), so a run window can turn this into its own cancel and stay
    // open until its run has ended. True therefore means a dialog was asked to close, not that it
    // is gone.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
    return true;
}

}  // namespace

std::unique_ptr<StopSignals> CloseOnStopSignals() {
    auto stop = std::make_unique<StopSignals>();
    StopSignals* owner = stop.get();
    // The first step runs at once. If it met a dialog, a timer repeats it every 50 ms until no
    // modal widget is left; that last step calls quit() and stops the timer. Signal object and
    // timer are parent and child, so destroying the returned object ends both.
    QObject::connect(owner, &StopSignals::Stopped, owner, [owner] {
        if (!CloseTopDialog())
            return;
        // A cancelled run ends in its own time and may show its outcome.
        auto* closer = new QTimer(owner);
        closer->setInterval(kCloseStepMilliseconds);
        QObject::connect(closer, &QTimer::timeout, closer, [closer] {
            if (!CloseTopDialog())
                closer->stop();
        });
        closer->start();
    });
    return stop;
}

StartupPlaces InstalledPlaces() {
    // The values fill StartupPlaces by position, so their order must follow its fields.
    return {settings::OptionsFileName(), AppFilePath(".sys"), QString::fromLatin1(InstanceMutexName),
            settings::OptionsFileNameFor(platform::ExecutablePath())};
}

int RunProgram(const StartupPlaces& places) {
    if (const auto message = MissingPrefixMessage(platform::CurrentPrefix())) {
        settings::ShowErrorBox(*message);
        return 1;
    }

    try {
        mailenv::Users().Refresh();
        // The move comes before the file name is set and loaded, so that the load finds the moved
        // options. An empty older path skips it.
        if (!places.olderOptionsFile.empty())
            settings::MoveOptionsFile(places.olderOptionsFile, places.optionsFile);
        settings::SetOptionsFileName(places.optionsFile);
        if (settings::LoadOptions())
            catalog::SetBackupRoot(settings::Options.BackupFolder);
    } catch (const settings::EOptionsError& error) {
        settings::ShowErrorBox(error.what());
        return 1;
    } catch (const ERegistryError& error) {
        settings::ShowErrorBox(error.what());
        return 1;
    }
    LoadProgramInfoFrom(places.programInfoFile);

    platform::SingleInstance instance(places.instanceName);
    // When the claim fails, the other copy gets the activation message and this one ends with 0,
    // before any dialog.
    if (!instance.Claim()) {
        qCInfo(lcStartup) << "another copy runs; activating it";
        instance.Send(MakeActivationMessage());
        return 0;
    }

    std::unique_ptr<TMainForm> mainForm;
    // The handler reads mainForm by reference: null while the start-up dialogs run, the window
    // afterwards.
    QObject::connect(&instance, &platform::SingleInstance::MessageReceived, [&mainForm](const QByteArray& message) {
        if (!IsActivationMessage(message))
            return;
        if (!mainForm) {
            qCInfo(lcStartup) << "activation ignored: no main window yet";
            return;
        }
        mainForm->Activate();
        qCInfo(lcStartup) << "activated";
    });

    QApplication::setWindowIcon(platform::Picture(QStringLiteral("title/program")));
    if (PasswordGate(settings::Options) != GateOutcome::Passed)
        return 0;
    if (const auto message = settings::MissingPasswordMessage(settings::Options))
        platform::Interaction().ShowMessage(*message, "Information", platform::MessageIcon::Warning,
                                            platform::MessageButtons::Ok);
    if (const auto message = InterruptedRestoreMessage())
        platform::Interaction().ShowMessage(*message, "Information", platform::MessageIcon::Warning,
                                            platform::MessageButtons::Ok);
    if (const auto message = OtherRunsMessage()) {
        qCInfo(lcStartup).noquote() << QString::fromStdString(*message);
        platform::Interaction().ShowMessage(*message, "Information", platform::MessageIcon::Information,
                                            platform::MessageButtons::Ok);
    }

    // Kept in a local until exec() returns, since dropping it would disconnect the signals.
    const std::unique_ptr<StopSignals> stop = CloseOnStopSignals();

    mainForm = std::make_unique<TMainForm>();
    mainForm->show();
    qCInfo(lcStartup) << "main window shown";
    return QApplication::exec();
}

}  // namespace app

#include "app/forms/program_run.h"

#include "app/activation_message.h"
#include "app/app_file_path.h"
#include "app/forms/main_form.h"
#include "app/program_info.h"
#include "app/startup.h"
#include "catalog/backup_folder.h"
#include "mailenv/user_profiles.h"
#include "platform/forms/pictures.h"
#include "platform/registry/registry.h"
#include "platform/single_instance.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"
#include "settings/missing_password.h"
#include "settings/options.h"
#include "settings/password_prompts.h"

#include <QApplication>

#include <memory>

namespace app {

StartupPlaces InstalledPlaces() {
    return {settings::OptionsFileName(), AppFilePath(".sys"), QString::fromLatin1(InstanceMutexName)};
}

int RunProgram(const StartupPlaces& places) {
    if (const auto message = MissingPrefixMessage(platform::CurrentPrefix())) {
        settings::ShowErrorBox(*message);
        return 1;
    }

    try {
        mailenv::Users().Refresh();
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
    if (!instance.Claim()) {
        qCInfo(lcStartup) << "another copy runs; activating it";
        instance.Send(MakeActivationMessage());
        return 0;
    }

    std::unique_ptr<TMainForm> mainForm;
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

    mainForm = std::make_unique<TMainForm>();
    mainForm->show();
    qCInfo(lcStartup) << "main window shown";
    return QApplication::exec();
}

}  // namespace app

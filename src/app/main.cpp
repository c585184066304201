#include "app/activation_message.h"
#include "app/forms/main_form.h"
#include "app/forms/qt_user_interaction.h"
#include "app/program_info.h"
#include "app/startup.h"
#include "platform/single_instance.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"
#include "settings/options.h"
#include "settings/password_prompts.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    app::QtUserInteraction interaction;
    platform::SetInteraction(&interaction);

    platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
    if (const auto message = app::MissingPrefixMessage(platform::CurrentPrefix())) {
        settings::ShowErrorBox(*message);
        return 1;
    }

    try {
        settings::LoadOptions();
    } catch (const settings::EOptionsError& error) {
        settings::ShowErrorBox(error.what());
        return 1;
    }
    app::LoadProgramInfo();

    platform::SingleInstance instance(QString::fromLatin1(app::InstanceMutexName));
    if (!instance.Claim()) {
        qCInfo(app::lcStartup) << "another copy runs; activating it";
        instance.Send(app::MakeActivationMessage());
        return 0;
    }

    std::unique_ptr<app::TMainForm> mainForm;
    QObject::connect(&instance, &platform::SingleInstance::MessageReceived, [&mainForm](const QByteArray& message) {
        if (!app::IsActivationMessage(message))
            return;
        if (!mainForm) {
            qCInfo(app::lcStartup) << "activation ignored: no main window yet";
            return;
        }
        mainForm->Activate();
        qCInfo(app::lcStartup) << "activated";
    });

    if (app::PasswordGate(settings::Options) != app::GateOutcome::Passed)
        return 0;

    mainForm = std::make_unique<app::TMainForm>();
    mainForm->show();
    qCInfo(app::lcStartup) << "main window shown";
    return application.exec();
}

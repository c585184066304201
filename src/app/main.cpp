#include "app/forms/program_run.h"
#include "app/forms/qt_user_interaction.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    app::QtUserInteraction interaction;
    platform::SetInteraction(&interaction);
    platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
    return app::RunProgram(app::InstalledPlaces());
}

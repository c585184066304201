#include "app/command_line/command_line.h"
#include "app/command_line/command_line_options.h"
#include "app/forms/program_run.h"
#include "app/forms/qt_user_interaction.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"

#include <QApplication>
#include <QCoreApplication>

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A command runs without a window, so it needs no display.
    if (app::IsCommandLine(arguments)) {
        QCoreApplication application(argc, argv);
        platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
        return app::RunCommandLine(arguments);
    }
    QApplication application(argc, argv);
    app::QtUserInteraction interaction;
    platform::SetInteraction(&interaction);
    platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
    return app::RunProgram(app::InstalledPlaces());
}

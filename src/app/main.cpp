/*
 * Starts the program in one of two ways, chosen from the arguments: a command under
 * QCoreApplication, or the windows under QApplication. Both ways create the Qt application first,
 * then the translations, then set the current prefix and run. A standard exception that escapes
 * the run becomes a message and a failing exit code, on stderr for a command and in a message box
 * otherwise.
 */
#include "app/command_line/command_line.h"
#include "app/command_line/command_line_options.h"
#include "app/command_line/exit_codes.h"
#include "app/failure_text.h"
#include "app/forms/program_run.h"
#include "app/forms/qt_user_interaction.h"
#include "app/ui_translations.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // Skips argv[0], the program's own name; a start without arguments gives an empty vector.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A command runs without a window, so it needs no display. An error no
    // command handled still ends in its reason, never in an abort.
    if (app::IsCommandLine(arguments)) {
        QCoreApplication application(argc, argv);
        // Declared outside the try, so the translations are still alive when the handler builds
        // its text.
        const app::UiTranslations translations(platform::ChosenUiLanguage(),
                                               app::ProgramTranslationFile(platform::ChosenUiLanguage()));
        try {
            platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
            return app::RunCommandLine(arguments);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", app::UnhandledFailureText(error).c_str());
            return app::ExitFailed;
        }
    }
    QApplication application(argc, argv);
    const app::UiTranslations translations(platform::ChosenUiLanguage(),
                                           app::ProgramTranslationFile(platform::ChosenUiLanguage()));
    app::QtUserInteraction interaction;
    // Registered by address and before the prefix is set: the object has to outlive RunProgram,
    // and the handler below uses it too.
    platform::SetInteraction(&interaction);
    try {
        platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
        return app::RunProgram(app::InstalledPlaces());
    } catch (const std::exception& error) {
        interaction.ShowMessage(app::UnhandledFailureText(error), "Error", platform::MessageIcon::Error,
                                platform::MessageButtons::Ok);
        return 1;
    }
}

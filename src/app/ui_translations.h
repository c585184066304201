#pragma once

#include "platform/ui_language.h"

#include <QLocale>
#include <QTranslator>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace app {

// The program's translation of language, "<name>_ru.qm" shipped beside the
// program information file; for English, the language the texts are
// written in, "<name>_en.qm" holds the plural forms of texts with a count.
std::filesystem::path ProgramTranslationFile(platform::UiLanguage language);

// While it lives, the application speaks language: the program's own
// translation and Qt's (the buttons and titles of its dialogs, the help
// window) are installed, and dates and numbers are written in it when the
// locale is of another language. English needs only its plural forms.
class UiTranslations {
public:
    UiTranslations(platform::UiLanguage language, const std::filesystem::path& programTranslation);
    ~UiTranslations();
    UiTranslations(const UiTranslations&) = delete;
    UiTranslations& operator=(const UiTranslations&) = delete;

    // Whether the program's own translation was found and installed.
    bool ProgramTranslated() const { return programTranslated_; }

private:
    bool Install(const QString& file);

    std::vector<std::unique_ptr<QTranslator>> translators_;
    bool programTranslated_ = false;
    // The default locale before the windows' language replaced it.
    std::optional<QLocale> previousLocale_;
};

}  // namespace app

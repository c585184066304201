/*
 * Chooses between Russian and English from the user's ordered list of language tags.
 */
#include "platform/ui_language.h"

#include <QLocale>

namespace platform {

namespace {

bool IsLanguage(const QString& tag, const char* code) {
    // Cutting at either separator turns both "ru-RU" and "ru_RU" into "ru"; comparing the whole
    // part keeps "rus" from matching.
    const QString language = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    return language.compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

}  // namespace

UiLanguage UiLanguageOf(const QStringList& preferredLanguages) {
    // The first tag that matches wins: "de", "ru-RU", "en" gives Russian.
    for (const QString& tag : preferredLanguages) {
        if (IsLanguage(tag, "ru"))
            return UiLanguage::Russian;
        if (IsLanguage(tag, "en"))
            return UiLanguage::English;
    }
    return UiLanguage::English;
}

UiLanguage ChosenUiLanguage() {
    return UiLanguageOf(QLocale::system().uiLanguages());
}

const char* UiLanguageCode(UiLanguage language) {
    return language == UiLanguage::Russian ? "ru" : "en";
}

}  // namespace platform

#pragma once

#include <QStringList>

namespace platform {

// The languages the program's windows, messages and help are written in.
enum class UiLanguage { English, Russian };

// The language of the first of the user's preferred languages (LANGUAGE,
// then LC_ALL, LC_MESSAGES and LANG, as Qt reads them) that the program
// speaks; English when none is Russian or English.
UiLanguage ChosenUiLanguage();

// The same choice over a list of language tags, most preferred first
// ("ru-RU", "de", "en_GB"...).
UiLanguage UiLanguageOf(const QStringList& preferredLanguages);

// "en" or "ru": the suffix of the translation and help files of a language.
const char* UiLanguageCode(UiLanguage language);

}  // namespace platform

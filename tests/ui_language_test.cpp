/*
 * Checks how the interface language is picked, first from lists handed in directly and then from
 * the environment of the process, where Qt's system locale supplies the list.
 */
#include "platform/ui_language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <cstdlib>

namespace {

using platform::UiLanguage;

TEST(UiLanguage, FirstPreferredLanguageTheProgramSpeaksWins) {
    // The tag's language part decides, whatever its case or separator: "ru_UA" and "RU" both
    // match, but "rus" does not, so a bare prefix test would fail here. English is the result when
    // nothing matches.
    const struct {
        QStringList preferred;
        UiLanguage expected;
    } cases[] = {
        {{"ru-RU"}, UiLanguage::Russian},
        {{"ru_UA", "en"}, UiLanguage::Russian},
        {{"de-DE", "fr", "RU"}, UiLanguage::Russian},
        {{"en-GB", "ru"}, UiLanguage::English},
        {{"de", "fr"}, UiLanguage::English},
        {{"rus"}, UiLanguage::English},
        {{}, UiLanguage::English},
    };
    for (const auto& row : cases)
        EXPECT_EQ(platform::UiLanguageOf(row.preferred), row.expected) << row.preferred.join(',').toStdString();
}

// Qt reads the environment once, when the system locale is first used, so
// this process sets it before anything asks.
TEST(UiLanguage, LanguageVariableComesBeforeTheLocale) {
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    // The locale alone would give English; "de" is skipped and "ru" decides, which shows that
    // LANGUAGE was used.
    setenv("LANGUAGE", "de:ru", 1);
    int argc = 1;
    char name[] = "ui_language_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    EXPECT_EQ(platform::ChosenUiLanguage(), UiLanguage::Russian);
    EXPECT_STREQ(platform::UiLanguageCode(UiLanguage::Russian), "ru");
    EXPECT_STREQ(platform::UiLanguageCode(UiLanguage::English), "en");
}

}  // namespace

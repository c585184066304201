#include "app/ui_translations.h"

#include "app/app_file_path.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace app {

std::filesystem::path ProgramTranslationFile(platform::UiLanguage language) {
    return AppFilePath(std::string("_") + platform::UiLanguageCode(language) + ".qm");
}

UiTranslations::UiTranslations(platform::UiLanguage language, const std::filesystem::path& programTranslation) {
    programTranslated_ = !programTranslation.empty() && Install(QString::fromStdString(programTranslation.string()));
    // English needs its own file for plural forms alone; Qt's texts are English.
    if (language == platform::UiLanguage::English)
        return;
    // Chosen through LANGUAGE over a locale of another language, the windows
    // would write months and numbers in that one (Qt reports the language
    // from LANGUAGE but formats by LC_TIME): they follow the windows.
    previousLocale_ = QLocale();
    const QString code = QString::fromLatin1(platform::UiLanguageCode(language));
    QLocale::setDefault(QLocale(code));
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* module : {"qtbase_", "qt_help_"})
        Install(qtFolder + QLatin1Char('/') + QLatin1String(module) + code + QStringLiteral(".qm"));
}

UiTranslations::~UiTranslations() {
    if (previousLocale_)
        QLocale::setDefault(*previousLocale_);
    for (const auto& translator : translators_)
        QCoreApplication::removeTranslator(translator.get());
}

bool UiTranslations::Install(const QString& file) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator.get()))
        return false;
    translators_.push_back(std::move(translator));
    return true;
}

}  // namespace app

#include "backup/staging_engine_host_links.h"
#include "every_window.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "window_language.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QtTest>

#include <cstdlib>

namespace {

// What may stay in Latin letters in a Russian window: the names of the
// program and the mail client, paths, addresses and file names, a backup's
// among them ("17-12-2026 13-06-00 before restoring.qvx").
QString WithoutNames(QString text) {
    static const QRegularExpression names(
        QStringLiteral("Quorvex Backup|Outlook Express|Outlook|WINEPREFIX|Wine|Windows|Linux|"
                       "\\d\\d-\\d\\d-\\d{4} \\d\\d-\\d\\d-\\d\\d[^\\n]*\\.(qvx|pak)|\\S*(?:\\\\|/\\w|@|\\w\\.\\w)\\S*"));
    return text.remove(QLatin1Char('&')).remove(names);
}

}  // namespace

// In a Russian locale every window speaks Russian: no Latin word in any text
// it shows but the names that stay as they are. Qt's own dialogs too.
class RussianWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void everyWindowIsInRussian() {
        // Whatever locale the test runs in: dates and numbers follow the windows.
        const auto translations = RussianWindows();
        QVERIFY(translations->ProgramTranslated());
        const QList<every_window::ShownText> texts = every_window::EveryWindow("Анна", "Старый ноутбук");
        QVERIFY(texts.size() > 150);
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
        QStringList english;
        for (const every_window::ShownText& shown : texts)
            if (WithoutNames(shown.text).contains(latinWord))
                english << shown.window + QStringLiteral(": ") + shown.text;
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
    }

    // Why a chosen folder or file could not be backed up, as the outcome and
    // the archive's list of problems name it.
    void whyAnItemIsMissingIsInRussian() {
        const auto translations = RussianWindows();
        const testsupport::TemporaryFolder folder("russian-problems");
        const std::filesystem::path file = folder.Path() / "file.txt";
        testsupport::WriteFile(file, "text");
        std::filesystem::create_symlink(folder.Path() / "nowhere", folder.Path() / "dangling");
        std::filesystem::create_symlink(folder.Path() / "loop", folder.Path() / "loop");
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
        const std::optional<std::string> reasons[] = {
            backup::WhyNoFolder(folder.Path() / "absent"), backup::WhyNoFolder(file),
            backup::WhyNoFile(folder.Path()), backup::WhyNoFolder(folder.Path() / "dangling"),
            backup::WhyNoFolder(folder.Path() / "loop")};
        for (const std::optional<std::string>& reason : reasons) {
            QVERIFY(reason);
            QVERIFY2(!WithoutNames(QString::fromStdString(*reason)).contains(latinWord), reason->c_str());
        }
    }
};

// As a user starts it, LANGUAGE=ru over the test's own locale; Qt reads the
// environment once, so it is set before the application exists.
int main(int argc, char** argv) {
    setenv("LANGUAGE", "ru", 1);
    QApplication application(argc, argv);
    RussianWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "russian_windows_test.moc"

// The help in Russian: with Russian as the windows' language, the help window
// opens the Russian collection at the topic each window asks for, and the
// English one when the Russian collection is not installed.

#include "app/forms/qt_user_interaction.h"
#include "app/help/help_window.h"
#include "app/program_info.h"
#include "platform/help_topics.h"
#include "support/temporary_folder.h"

#include "help_search.h"
#include "when_modal.h"

#include <QApplication>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path BuiltCollection() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return std::filesystem::path(build ? build : ".") / "backup.qhc";
}

QString Heading(const QTextBrowser* browser) {
    return browser->document()->findBlockByNumber(0).text().trimmed();
}

app::THelpWindow* ShownHelpWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "HelpWindow" && widget->isVisible())
            return static_cast<app::THelpWindow*>(widget);
    return nullptr;
}

}  // namespace

class HelpWindowRussianTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1); }

    void everyWindowsTopicOpensInRussian() {
        app::HelpFile = BuiltCollection();
        app::QtUserInteraction().ShowHelpTopic(platform::kOptionsTopic);
        app::THelpWindow* window = ShownHelpWindow();
        QVERIFY(window);
        QCOMPARE(Heading(window->Browser()), QString("Настройки"));
        QCOMPARE(window->Browser()->source().host(), QString("example.quorvex.backup.ru.1.0"));
        // The contents, read after the topic was shown, open at it.
        QHelpContentModel* contents = window->Engine()->contentModel();
        QSignalSpy created(contents, &QHelpContentModel::contentsCreated);
        if (contents->rowCount() == 0)
            QVERIFY(created.wait(30000));
        QCOMPARE(window->Engine()->contentWidget()->currentIndex().data().toString(), QString("Настройки"));

        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        for (const int topic : platform::kWindowHelpTopics) {
            QVERIFY2(window->ShowTopic(topic), qPrintable(QString("topic %1").arg(topic)));
            QVERIFY2(Heading(window->Browser()).contains(cyrillic), qPrintable(Heading(window->Browser())));
        }
        window->close();
    }

    // The full-text search reads the Russian words of the pages.
    void theSearchFindsARussianWord() {
        const QStringList pages = SearchedPages(BuiltCollection().parent_path() / "backup_ru.qhc", "страховочный");
        QVERIFY2(pages.contains("undo-restore.html"), qPrintable(pages.join(' ')));
        QVERIFY2(pages.contains("restore-run.html"), qPrintable(pages.join(' ')));
    }

    void withoutTheRussianCollectionTheEnglishOneOpens() {
        testsupport::TemporaryFolder shipped;
        for (const char* name : {"backup.qhc", "backup.qch"})
            std::filesystem::copy_file(BuiltCollection().parent_path() / name, shipped.Path() / name);
        app::THelpWindow& window = app::THelpWindow::For(shipped.Path() / "backup.qhc");
        QVERIFY(window.IsReady());
        QVERIFY(window.ShowTopic(platform::kOptionsTopic));
        QCOMPARE(Heading(window.Browser()), QString("Options"));
        window.close();
    }

    // A help that cannot be opened is named as the one the window tried: the
    // Russian collection.
    void aRussianCollectionThatCannotBeOpenedIsTheOneNamed() {
        testsupport::TemporaryFolder shipped;
        for (const char* name : {"backup.qhc", "backup.qch"})
            std::filesystem::copy_file(BuiltCollection().parent_path() / name, shipped.Path() / name);
        std::ofstream(shipped.Path() / "backup_ru.qhc") << "no help collection";
        app::HelpFile = shipped.Path() / "backup.qhc";
        QString shown;
        WhenModal<QMessageBox> answer([&shown](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
        app::QtUserInteraction interaction;
        interaction.ShowHelpContents();
        QVERIFY2(shown.contains(QString::fromStdString((shipped.Path() / "backup_ru.qhc").string())),
                 qPrintable(shown));
    }

private:
    testsupport::TemporaryFolder cache;
};

// Qt reads the windows' language from the environment once, so it is set
// before the application exists.
int main(int argc, char** argv) {
    setenv("LANGUAGE", "ru", 1);
    QApplication application(argc, argv);
    HelpWindowRussianTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "help_window_russian_test.moc"

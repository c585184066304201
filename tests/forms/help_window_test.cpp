// The help: the collection built with the program holds every topic a window
// asks for; the one help window is reused, fits the screen, closes on Esc and
// offers contents, index and full-text search; every dialog's F1 asks for its
// own topic.

#include "app/help/help_window.h"
#include "app/app_file_path.h"
#include "app/forms/about_box.h"
#include "app/forms/qt_user_interaction.h"
#include "app/program_info.h"
#include "backup/forms/backup_form.h"
#include "backup/forms/backup_wiz.h"
#include "platform/forms/info_form.h"
#include "platform/help_topics.h"
#include "platform/wine_prefix.h"
#include "restore/forms/path_edit.h"
#include "restore/forms/restore_unpack_form.h"
#include "restore/forms/restore_wiz.h"
#include "scripted_interaction.h"
#include "settings/forms/options_form.h"
#include "settings/forms/password_dialog.h"
#include "support/hand_made_prefix.h"
#include "support/temporary_folder.h"

#include <QApplication>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpSearchEngine>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

std::filesystem::path BuiltCollection() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return std::filesystem::path(build ? build : ".") / "backup.qhc";
}

QString Heading(const QTextBrowser* browser) {
    return browser->document()->findBlockByNumber(0).text().trimmed();
}

// The F1 key of a window, pressed as the shortcut would be.
bool PressHelpKey(QWidget* window) {
    auto* key = window->findChild<QShortcut*>(QStringLiteral("HelpKey"));
    if (!key || key->key() != QKeySequence(Qt::Key_F1))
        return false;
    emit key->activated();
    return true;
}

}  // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The working copy of the collection goes to a cache folder of the test's own.
    void initTestCase() { setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1); }
    void init() { app::HelpFile = BuiltCollection(); }

    void everyTopicAWindowAsksForIsInTheCollection() {
        app::THelpWindow& window = app::THelpWindow::For(BuiltCollection());
        QVERIFY(window.IsReady());
        QVERIFY(window.ShowTopic(platform::kContentsTopic));
        QCOMPARE(Heading(window.Browser()), QString("Quorvex Backup Help"));
        QSet<QString> headings;
        for (const int topic : platform::kWindowHelpTopics) {
            QVERIFY2(window.ShowTopic(topic), qPrintable(QString("topic %1").arg(topic)));
            const QString heading = Heading(window.Browser());
            QVERIFY2(!heading.isEmpty() && !heading.contains("Quorvex Backup Help"), qPrintable(heading));
            headings.insert(heading);
        }
        QCOMPARE(headings.size(), int(platform::kWindowHelpTopics.size()));  // each its own page
        QVERIFY(!window.ShowTopic(99));
        window.close();
    }

    void linksBetweenTopicsStayInTheCollection() {
        app::THelpWindow& window = app::THelpWindow::For(BuiltCollection());
        QVERIFY(window.ShowTopic(platform::kContentsTopic));
        // Every page the contents page links to opens with a heading.
        const QString html = window.Browser()->toHtml();
        const QRegularExpression link(QStringLiteral("href=\"([a-z-]+\\.html)\""));
        int pages = 0;
        for (auto match = link.globalMatch(html); match.hasNext(); ++pages) {
            const QUrl target = window.Browser()->source().resolved(QUrl(match.next().captured(1)));
            QVERIFY2(!window.Engine()->fileData(target).isEmpty(), qPrintable(target.toString()));
        }
        QVERIFY(pages >= 15);
        window.close();
    }

    void oneWindowIsReusedFitsTheScreenAndClosesOnEscape() {
        app::QtUserInteraction interaction;
        interaction.ShowHelpTopic(platform::kOptionsTopic);
        interaction.ShowHelpTopic(platform::kBackupWizardTopic);
        int shown = 0;
        QWidget* help = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "HelpWindow" && widget->isVisible()) {
                ++shown;
                help = widget;
            }
        QCOMPARE(shown, 1);
        auto* window = static_cast<app::THelpWindow*>(help);
        QCOMPARE(Heading(window->Browser()), QString("Making a backup: the backup wizard"));
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));

        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->Browser(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // Asked again, the same window comes back.
        interaction.ShowHelpContents();
        QCOMPARE(&app::THelpWindow::For(app::HelpFile), window);
        QVERIFY(window->isVisible());
        window->close();
    }

    void overAModalDialogTheHelpTakesInput() {
        QDialog dialog;
        app::THelpWindow* help = nullptr;
        QTimer::singleShot(0, &dialog, [&] {
            app::QtUserInteraction().ShowHelpTopic(platform::kOptionsTopic);
            help = &app::THelpWindow::For(app::HelpFile);
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(help);
        QCOMPARE(help->windowModality(), Qt::ApplicationModal);
        help->close();
        // Without a dialog it is an ordinary window again.
        app::QtUserInteraction().ShowHelpTopic(platform::kOptionsTopic);
        QCOMPARE(help->windowModality(), Qt::NonModal);
        help->close();
    }

    void theIndexFindsAWord() {
        app::THelpWindow& window = app::THelpWindow::For(BuiltCollection());
        QVERIFY(window.ShowTopic(platform::kContentsTopic));
        QHelpIndexWidget* index = window.Engine()->indexWidget();
        QSignalSpy created(window.Engine()->indexModel(), &QHelpIndexModel::indexCreated);
        if (index->model()->rowCount() == 0)
            QVERIFY(created.wait(30000));
        window.Navigation()->setCurrentIndex(1);
        window.IndexFilter()->setText("wineserver");
        QTest::keyClick(window.IndexFilter(), Qt::Key_Return);
        QCOMPARE(Heading(window.Browser()), QString("Troubleshooting"));
        window.close();
    }

    void theSearchFindsEveryPageThatMentionsAWord() {
        app::THelpWindow& window = app::THelpWindow::For(BuiltCollection());
        QHelpSearchEngine* search = window.Engine()->searchEngine();
        QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
        search->reindexDocumentation();
        QVERIFY(indexed.wait(60000));
        QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
        search->search("journalctl");
        QVERIFY(found.wait(30000));
        QVERIFY2(search->searchResultCount() >= 2, qPrintable(QString::number(search->searchResultCount())));
        QStringList pages;
        for (const QHelpSearchResult& result : search->searchResults(0, search->searchResultCount()))
            pages.append(result.url().fileName());
        QVERIFY2(pages.contains("command-line.html"), qPrintable(pages.join(' ')));
        QVERIFY2(pages.contains("files.html"), qPrintable(pages.join(' ')));
    }

    void everyDialogsF1AsksForItsOwnTopic() {
        testsupport::HandMadePrefix prefix;
        ScriptedInteraction scripted;
        platform::SetInteraction(&scripted);
        const std::vector<std::pair<std::function<QWidget*()>, int>> dialogs = {
            {[] { return new app::TAboutBox(); }, platform::kAboutTopic},
            {[] { return new settings::TOptionsForm(); }, platform::kOptionsTopic},
            {[] { return new backup::TBackupWiz(nullptr); }, platform::kBackupWizardTopic},
            {[] { return new restore::TRestoreWiz(nullptr); }, platform::kRestoreWizardTopic},
            {[] { return new restore::TPathEdit(nullptr); }, platform::kIdentityMappingTopic},
            {[] { return new platform::TInfoForm(nullptr); }, platform::kCloseProgramsTopic},
            {[] { return new backup::TBackupForm(nullptr); }, platform::kBackupRunTopic},
            {[] { return new restore::TRestoreUnpackForm(nullptr); }, platform::kRestoreRunTopic},
        };
        std::vector<int> expected;
        for (const auto& [make, topic] : dialogs) {
            std::unique_ptr<QWidget> dialog(make());
            QVERIFY2(PressHelpKey(dialog.get()), dialog->metaObject()->className());
            expected.push_back(topic);
        }
        QCOMPARE(scripted.helpTopics, expected);

        // The key itself, in a dialog on the screen.
        settings::TOptionsForm options;
        options.show();
        QVERIFY(QTest::qWaitForWindowActive(&options));
        QTest::keyClick(&options, Qt::Key_F1);
        QCOMPARE(scripted.helpTopics.back(), int(platform::kOptionsTopic));

        // The password prompts, which are built as they are shown.
        bool pressed = false;
        QTimer::singleShot(0, [&] {
            QWidget* prompt = QApplication::activeModalWidget();
            pressed = prompt && PressHelpKey(prompt);
            if (prompt)
                static_cast<QDialog*>(prompt)->reject();
        });
        std::string password;
        settings::RunPasswordDialog(nullptr, password);
        QVERIFY(pressed);
        QCOMPARE(scripted.helpTopics.back(), int(platform::kPasswordTopic));
        platform::SetInteraction(nullptr);
    }

private:
    testsupport::TemporaryFolder cache;
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"

// The help: the collections built with the program, one per language, hold
// every topic a window asks for, with the same contents and index, each page
// in its own language; the one help window is reused, fits the screen, closes
// on Esc and offers contents, index and full-text search; every dialog's F1
// asks for its own topic.

#include "app/help/help_window.h"
#include "app/app_file_path.h"
#include "app/forms/about_box.h"
#include "app/forms/qt_user_interaction.h"
#include "app/help_collection.h"
#include "app/program_info.h"
#include "backup/forms/backup_form.h"
#include "backup/forms/backup_wiz.h"
#include "help_search.h"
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
#include <QFile>
#include <QHelpEngine>
#include <QHelpEngineCore>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

std::filesystem::path BuildFolder() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return build ? build : ".";
}

std::filesystem::path BuiltCollection(const std::string& name = "backup") {
    return BuildFolder() / (name + ".qhc");
}

// What a help project lists, in its order: the contents as depth and page,
// the index as page and topic id (empty for a plain keyword), the titles and
// keywords themselves, and every page (with its anchor) they lead to.
struct HelpProject {
    QStringList contents;
    QStringList index;
    QStringList words;
    QStringList targets;
};

HelpProject ReadHelpProject(const std::string& name) {
    QFile file(QString::fromStdString((BuildFolder() / "help-sources" / name / (name + ".qhp")).string()));
    HelpProject project;
    if (!file.open(QIODevice::ReadOnly))
        return project;
    QXmlStreamReader xml(&file);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"section") {
            ++depth;
            project.contents.append(QString::number(depth) + " " + xml.attributes().value("ref").toString());
            project.words.append(xml.attributes().value("title").toString());
            project.targets.append(xml.attributes().value("ref").toString());
        } else if (xml.isEndElement() && xml.name() == u"section") {
            --depth;
        } else if (xml.isStartElement() && xml.name() == u"keyword") {
            project.index.append(xml.attributes().value("ref").toString() + " " +
                                 xml.attributes().value("id").toString());
            project.words.append(xml.attributes().value("name").toString());
            project.targets.append(xml.attributes().value("ref").toString());
        }
    }
    return project;
}

// The prose of a page: its text without the head, the markup and what is
// quoted as the program or a terminal shows it (code, commands, keys, the
// program's own texts).
QString ProseOf(QString html) {
    static const QRegularExpression quoted(QStringLiteral("<(head|code|pre|kbd|samp)\\b.*?</\\1>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    html.remove(quoted);
    html.replace(tag, QStringLiteral(" "));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    return html.replace(QStringLiteral("&amp;"), QStringLiteral("&")).simplified();
}

const QRegularExpression& Cyrillic() {
    static const QRegularExpression letter(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return letter;
}

// Three Latin words in a row: a sentence, or a caption, left in English.
const QRegularExpression& EnglishRun() {
    static const QRegularExpression run(QStringLiteral("[A-Za-z][A-Za-z0-9'-]*(?:[\\s,;:]+[A-Za-z][A-Za-z0-9'-]*){2}"));
    return run;
}

// A collection opened as the help window opens it, from a writable copy.
class OpenedCollection {
public:
    explicit OpenedCollection(const std::string& name) {
        const auto copy = app::WritableHelpCollection(BuiltCollection(name), cache_.Path());
        if (copy) {
            engine_ = std::make_unique<QHelpEngineCore>(QString::fromStdString(copy->string()));
            ready_ = engine_->setupData() && engine_->registeredDocumentations().size() == 1;
        }
    }
    bool Ready() const { return ready_; }
    QHelpEngineCore& Engine() { return *engine_; }
    QString Namespace() const { return engine_->registeredDocumentations().front(); }
    QUrl Page(const QString& ref) const { return QUrl(QStringLiteral("qthelp://%1/doc/%2").arg(Namespace(), ref)); }

private:
    testsupport::TemporaryFolder cache_;
    std::unique_ptr<QHelpEngineCore> engine_;
    bool ready_ = false;
};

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

    // The Russian help is the English one written anew: the same pages under
    // the same topics, contents and index, so every window finds its topic.
    void bothLanguagesHoldTheSameTopicsContentsAndIndex() {
        const HelpProject english = ReadHelpProject("backup");
        const HelpProject russian = ReadHelpProject("backup_ru");
        QVERIFY(english.contents.size() >= 17);
        QCOMPARE(russian.contents, english.contents);
        QCOMPARE(russian.index, english.index);
        for (const QString& word : russian.words)
            QVERIFY2(word.contains(Cyrillic()) || word == "wineserver", qPrintable(word));
        for (const QString& word : english.words)
            QVERIFY2(!word.contains(Cyrillic()), qPrintable(word));

        for (const std::string name : {"backup", "backup_ru"}) {
            OpenedCollection collection(name);
            QVERIFY2(collection.Ready(), name.c_str());
            const HelpProject project = ReadHelpProject(name);
            std::vector<int> topics(platform::kWindowHelpTopics.begin(), platform::kWindowHelpTopics.end());
            topics.push_back(platform::kContentsTopic);
            for (const int topic : topics) {
                const auto documents =
                    collection.Engine().documentsForIdentifier(QString::fromStdString(platform::HelpTopicId(topic)));
                QVERIFY2(documents.size() == 1, qPrintable(QString("%1: topic %2").arg(name.c_str()).arg(topic)));
                QVERIFY(!collection.Engine().fileData(documents.front().url).isEmpty());
            }
            // Every page and anchor the contents and the index lead to is there.
            for (const QString& target : project.targets) {
                const QString page = target.section('#', 0, 0);
                const QString anchor = target.section('#', 1);
                const QByteArray html = collection.Engine().fileData(collection.Page(page));
                QVERIFY2(!html.isEmpty(), qPrintable(QString("%1: %2").arg(name.c_str(), target)));
                if (!anchor.isEmpty())
                    QVERIFY2(html.contains(QString("id=\"%1\"").arg(anchor).toUtf8()),
                             qPrintable(QString("%1: %2").arg(name.c_str(), target)));
            }
        }
    }

    // The English pages hold no Cyrillic, the Russian ones no English
    // sentence outside what they quote as the program or a terminal shows it;
    // every link between pages leads to a page, and to an anchor, there.
    void eachPageIsInItsCollectionsLanguageAndItsLinksLeadInto() {
        static const QRegularExpression link(QStringLiteral("href=\"([a-z-]+\\.html)(?:#([a-z-]+))?\""));
        for (const std::string name : {"backup", "backup_ru"}) {
            OpenedCollection collection(name);
            QVERIFY(collection.Ready());
            const QList<QUrl> pages = collection.Engine().files(collection.Namespace(), QString(), "html");
            QVERIFY2(pages.size() >= 17, qPrintable(QString::number(pages.size())));
            for (const QUrl& page : pages) {
                const QString html = QString::fromUtf8(collection.Engine().fileData(page));
                const QString where = QString("%1 %2: ").arg(name.c_str(), page.fileName());
                for (auto match = link.globalMatch(html); match.hasNext();) {
                    const auto target = match.next();
                    const QByteArray linked = collection.Engine().fileData(collection.Page(target.captured(1)));
                    QVERIFY2(!linked.isEmpty(), qPrintable(where + target.captured(0)));
                    if (!target.captured(2).isEmpty())
                        QVERIFY2(linked.contains(QString("id=\"%1\"").arg(target.captured(2)).toUtf8()),
                                 qPrintable(where + target.captured(0)));
                }
                if (name == "backup") {
                    const auto found = Cyrillic().match(html);
                    QVERIFY2(!found.hasMatch(),
                             qPrintable(where + html.mid(std::max(0LL, found.capturedStart() - 30), 60)));
                } else {
                    const QString prose = ProseOf(html);
                    QVERIFY2(prose.count(Cyrillic()) > prose.size() / 2, qPrintable(where + "not Russian"));
                    const auto found = EnglishRun().match(prose);
                    QVERIFY2(!found.hasMatch(), qPrintable(where + found.captured()));
                }
            }
        }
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
        QCOMPARE(Heading(window->Browser()), QString("Making a backup: the Backup Wizard"));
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
        const QStringList pages = SearchedPages(BuiltCollection(), "journalctl");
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

// The English help: the windows' language is fixed before Qt first reads it.
int main(int argc, char** argv) {
    setenv("LANGUAGE", "en", 1);
    QApplication application(argc, argv);
    HelpWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "help_window_test.moc"

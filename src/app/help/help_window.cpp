/*
 * Builds a help viewer around one QHelpEngine and keeps a single instance of it in a file-level
 * pointer. For() makes or replaces the window, ShowTopic finds a page by its identifier, ShowPage
 * loads it and marks it in the contents, and Present brings the window to the front. Links,
 * contents, index and search results lead to ShowPage too. When the collection cannot be opened
 * the constructor stops early and leaves the remaining pointers null, so ready_ has to be checked
 * before the browser or the navigation is used.
 */
#include "app/help/help_window.h"

#include "app/app_file_path.h"
#include "app/help_collection.h"
#include "app/program_info.h"
#include "platform/help_topics.h"
#include "platform/ui_language.h"
#include "platform/user_interaction.h"

#include <QApplication>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 680;
constexpr int kNavigationWidth = 260;

// A QPointer turns null when the window is deleted, whoever deletes it, and For() then makes a new
// one.
QPointer<THelpWindow> helpWindow;
// Holds the collection that was asked for, not the translated one that was opened. Comparing with
// the opened one would rebuild the window at each request in another language.
std::filesystem::path helpWindowCollection;

// Reads the topics out of the collection; links that leave it go to the
// desktop, which opens only web pages and mail links.
class HelpBrowser : public QTextBrowser {
public:
    HelpBrowser(QHelpEngine* engine, QWidget* parent) : QTextBrowser(parent), engine_(engine) {
        setObjectName(QStringLiteral("HelpBrowser"));
        // A click then only emits anchorClicked, and the window's handler decides where the link
        // goes.
        setOpenLinks(false);
    }

    QVariant loadResource(int type, const QUrl& name) override {
        // Pictures and style sheets named by a page come through here as well as the page itself,
        // since they lie in the same collection.
        if (name.scheme() == QStringLiteral("qthelp"))
            return engine_->fileData(name);
        return QTextBrowser::loadResource(type, name);
    }

private:
    QHelpEngine* engine_;
};

QWidget* Column(QWidget* first, QWidget* second) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    // Only the second widget stretches, so the input above keeps its natural height.
    layout->addWidget(second, 1);
    return column;
}

// Runs while the application object is being destroyed, because a widget must not outlive it. With
// the window already gone the pointer is null and the delete does nothing.
void DeleteHelpWindow() {
    delete helpWindow.data();
}

}  // namespace

THelpWindow& THelpWindow::For(const std::filesystem::path& collection) {
    // A different collection deletes the old window, so a reference from an earlier call must not
    // be kept across this one.
    if (helpWindow && helpWindowCollection != collection)
        delete helpWindow.data();
    if (!helpWindow) {
        // The static makes the registration happen once, however often the window is replaced.
        static const bool cleanUpAdded = (qAddPostRoutine(DeleteHelpWindow), true);
        Q_UNUSED(cleanUpAdded);
        // The collection asked for is the English one; the window reads the
        // one of the windows' language when it is installed.
        helpWindow = new THelpWindow(HelpCollectionIn(collection, platform::ChosenUiLanguage()));
        helpWindowCollection = collection;
    }
    return *helpWindow;
}

THelpWindow::THelpWindow(const std::filesystem::path& collection) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(ApplicationTitle.empty() ? tr("Help") : tr("%1 Help").arg(QString::fromStdString(ApplicationTitle)));
    // A plain QWidget does not close on Esc by itself. Closing only hides this window, as it is
    // not set to delete itself, so the next request finds it with its state.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    // The help engine writes to its collection file, so it is given one under the user's cache
    // folder.
    const auto writable = WritableHelpCollection(collection, UserCacheFolder() / "help");
    if (!writable)
        return;
    engine_ = new QHelpEngine(QString::fromStdString(writable->string()), this);
    // A collection that opens but has no documentation registered counts as not ready, since it
    // could show no page.
    ready_ = engine_->setupData() && !engine_->registeredDocumentations().isEmpty();
    if (!ready_)
        return;

    browser_ = new HelpBrowser(engine_, this);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = browser_->source().resolved(link);
        if (target.scheme() == QStringLiteral("qthelp"))
            ShowPage(target);
        else
            platform::Interaction().ShellOpen(link.toString().toStdString());
    });

    QHelpContentWidget* contents = engine_->contentWidget();
    contents->setObjectName(QStringLiteral("HelpContents"));
    connect(contents, &QHelpContentWidget::linkActivated, this, &THelpWindow::ShowPage);
    // The contents are read after the first topic is shown: only then can
    // they open at it.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, this, [this, contents] {
        contents->expandToDepth(0);
        const QModelIndex entry = contents->indexOf(browser_->source());
        if (entry.isValid())
            contents->setCurrentIndex(entry);
    });

    QHelpIndexWidget* index = engine_->indexWidget();
    index->setObjectName(QStringLiteral("HelpIndex"));
    indexFilter_ = new QLineEdit;
    indexFilter_->setObjectName(QStringLiteral("HelpIndexFilter"));
    indexFilter_->setPlaceholderText(tr("Look for a word"));
    indexFilter_->setClearButtonEnabled(true);
    connect(indexFilter_, &QLineEdit::textChanged, index, [index](const QString& text) { index->filterIndices(text); });
    connect(indexFilter_, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& document, const QString&) { ShowPage(document.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& documents, const QString&) {
                // A keyword can belong to several pages; the first is shown without asking.
                if (!documents.isEmpty())
                    ShowPage(documents.front().url);
            });

    QHelpSearchEngine* search = engine_->searchEngine();
    QHelpSearchQueryWidget* query = search->queryWidget();
    query->setObjectName(QStringLiteral("HelpSearchQuery"));
    QHelpSearchResultWidget* results = search->resultWidget();
    results->setObjectName(QStringLiteral("HelpSearchResults"));
    connect(query, &QHelpSearchQueryWidget::search, search, [search, query] { search->search(query->searchInput()); });
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &THelpWindow::ShowPage);
    search->scheduleIndexDocumentation();

    navigation_ = new QTabWidget;
    navigation_->setObjectName(QStringLiteral("HelpNavigation"));
    navigation_->addTab(contents, tr("Contents"));
    navigation_->addTab(Column(indexFilter_, index), tr("Index"));
    navigation_->addTab(Column(query, results), tr("Search"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(navigation_);
    splitter->addWidget(browser_);
    // The topic, at index 1, takes the extra width when the window grows; the start is 260 for the
    // navigation and 640 for the topic.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kNavigationWidth, kWidth - kNavigationWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

bool THelpWindow::ShowTopic(int topic) {
    if (!ready_)
        return false;
    const QList<QHelpLink> documents =
        engine_->documentsForIdentifier(QString::fromStdString(platform::HelpTopicId(topic)));
    if (documents.isEmpty())
        return false;
    // The page is loaded before the window is presented, so a missing topic leaves the window as
    // it was. Of several pages with the same identifier the first is taken.
    ShowPage(documents.front().url);
    Present();
    return true;
}

void THelpWindow::ShowPage(const QUrl& url) {
    browser_->setSource(url);
    // The index is invalid while the contents are still being read, or when the page has no entry;
    // the selection then stays. Setting the current entry does not activate it, so ShowPage is not
    // called again.
    const QModelIndex entry = engine_->contentWidget()->indexOf(url);
    if (entry.isValid())
        engine_->contentWidget()->setCurrentIndex(entry);
}

void THelpWindow::Present() {
    // Over a modal dialog only a modal window takes input; a window's
    // modality is fixed while it is shown.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    if (wanted != windowModality()) {
        // Hidden first so that the new modality takes effect at the next show(). This also makes
        // the window count as not visible below, so it is sized and centred again.
        hide();
        setWindowModality(wanted);
    }
    // It fits the screen the user works on, whatever its size.
    const QWidget* active = modal ? modal : QApplication::activeWindow();
    QScreen* screen = active && active != this ? active->screen() : QGuiApplication::primaryScreen();
    // A window that is already open keeps the size and place the user gave it.
    if (!isVisible()) {
        const QRect available = screen->availableGeometry();
        // At most nine tenths of the free screen: 1920 by 1080 allows 1728 by 972, so the full 900
        // by 680 is used, while 900 by 600 gives 810 by 540.
        const QSize fitting(std::min(kWidth, available.width() * 9 / 10),
                            std::min(kHeight, available.height() * 9 / 10));
        resize(fitting);
        move(available.center() - QPoint(fitting.width() / 2, fitting.height() / 2));
    }
    show();
    raise();
    activateWindow();
}

}  // namespace app

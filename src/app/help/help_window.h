#pragma once

#include <QWidget>

#include <filesystem>

class QHelpEngine;
class QLineEdit;
class QTabWidget;
class QTextBrowser;

namespace app {

// The program's one help window over its Qt help collection: contents, index
// and full-text search at the left, the topic at the right. It is made once
// and reused: each request raises it at the topic asked for. Esc closes it.
// Opened over a modal dialog, it is modal itself, so that it can be used
// while the dialog waits; the dialog goes on once it is closed.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // The window over collection (the English one) in the windows' language,
    // or in English when that language's collection is missing; made at the
    // first request for it.
    static THelpWindow& For(const std::filesystem::path& collection);

    // Whether the collection could be opened.
    bool IsReady() const { return ready_; }
    // Shows the topic with that number (0: the contents page); false, with
    // nothing shown, when the collection lacks it.
    bool ShowTopic(int topic);

    QHelpEngine* Engine() const { return engine_; }
    QTextBrowser* Browser() const { return browser_; }
    QTabWidget* Navigation() const { return navigation_; }
    QLineEdit* IndexFilter() const { return indexFilter_; }

private:
    explicit THelpWindow(const std::filesystem::path& collection);

    void ShowPage(const QUrl& url);
    void Present();

    QHelpEngine* engine_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QTabWidget* navigation_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    bool ready_ = false;
};

}  // namespace app

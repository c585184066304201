#pragma once

#include <QTextBrowser>

#include <filesystem>

namespace app {

// The program's own help window over the HTML help file; a topic number is
// the anchor "topic-<number>", the contents are the top of the file.
class THelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* owner);

    // Opens the file at a topic (0 for its contents); false when it is missing.
    bool ShowTopic(const std::filesystem::path& helpFile, int topic);
};

}  // namespace app

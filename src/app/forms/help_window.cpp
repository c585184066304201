/*
 * Shows an HTML help file in a window of its own, at a topic's anchor.
 */
#include "app/forms/help_window.h"

#include <QUrl>

namespace app {

THelpWindow::THelpWindow(QWidget* owner) : QTextBrowser(owner) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    // Closing deletes the window, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setOpenExternalLinks(true);
    resize(640, 480);
}

bool THelpWindow::ShowTopic(const std::filesystem::path& helpFile, int topic) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(helpFile, error))
        return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFile.string()));
    if (topic > 0)
        url.setFragment(QStringLiteral("topic-%1").arg(topic));
    setSource(url);
    // The title comes from the document, so the source must be set first.
    setWindowTitle(documentTitle());
    show();
    raise();
    activateWindow();
    return true;
}

}  // namespace app

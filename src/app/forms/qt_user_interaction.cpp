/*
 * Answers the program's requests for messages, passwords, folders, links and help with Qt windows.
 * The message calls meet in RunMessageBox, which picks the owner, translates the title and buttons
 * and reduces the click to mrOk or mrCancel; the folder, link and help requests report their own
 * failures through ShowMessage. Message and folder text arrives as UTF-8 std::string and is turned
 * into QString here. The calls that open a dialog block until the user answers it.
 */
#include "app/forms/qt_user_interaction.h"

#include "app/help/help_window.h"
#include "app/help_collection.h"
#include "app/program_info.h"
#include "platform/help_topics.h"
#include "platform/shell_open.h"
#include "platform/ui_language.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "settings/forms/password_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

// A message box or picker without an owner of its own sits over the window
// the user is working in.
QWidget* OwnerWindow(QObject* owner) {
    // The cast gives null for a null owner as well as for an object that is no widget, and both
    // fall through. The modal widget goes before the active window because a box owned by a window
    // that the modal one blocks could end up behind it. With neither, the result is null and the
    // box has no parent.
    if (auto* widget = qobject_cast<QWidget*>(owner))
        return widget;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QMessageBox::Icon IconOf(platform::MessageIcon icon) {
    switch (icon) {
    case platform::MessageIcon::Information: return QMessageBox::Information;
    case platform::MessageIcon::Warning: return QMessageBox::Warning;
    case platform::MessageIcon::Error: return QMessageBox::Critical;
    case platform::MessageIcon::Question: return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new icon is not handled.
    return QMessageBox::NoIcon;
}

// The titles of the message boxes, shown in the windows' language.
[[maybe_unused]] const char* const kMessageTitles[] = {
    QT_TRANSLATE_NOOP("MessageTitle", "Information"), QT_TRANSLATE_NOOP("MessageTitle", "Error"),
    QT_TRANSLATE_NOOP("MessageTitle", "Confirm"), QT_TRANSLATE_NOOP("MessageTitle", "Caption")};

// Looks the text up at run time by context and source text; without a translation the text comes
// back as it was. QT_TRANSLATE_NOOP above only marks the titles for the translation tools, so a
// new title has to be added to that list to be collected.
QString Translated(const char* context, const std::string& text) {
    return QCoreApplication::translate(context, text.c_str());
}

// A message box in the windows' language; details, when there are any, lie
// behind the button Qt adds for them ("Show Details...").
int RunMessageBox(const std::string& text, const std::string& title, platform::MessageIcon icon,
                  platform::MessageButtons buttons, const std::string& details) {
    QMessageBox box(IconOf(icon), Translated("MessageTitle", title), QString::fromStdString(text),
                    QMessageBox::NoButton, OwnerWindow(nullptr));
    // A path or an address in a message can be copied from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The buttons are added by hand, not as standard buttons, so their labels come from this
    // program's translations. The pointer is kept to recognise the click after exec().
    QPushButton* okButton = box.addButton(QCoreApplication::translate("MessageBox", "OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(okButton);
    if (buttons == platform::MessageButtons::OkCancel)
        box.setEscapeButton(
            box.addButton(QCoreApplication::translate("MessageBox", "Cancel"), QMessageBox::RejectRole));
    else
        box.setEscapeButton(okButton);
    if (!details.empty())
        box.setDetailedText(QString::fromStdString(details));
    box.exec();
    // Esc and the close button count as a click on the escape button. With OK alone that is OK
    // itself, so the answer is mrOk; with OkCancel it is Cancel, so the answer is mrCancel.
    return box.clickedButton() == okButton ? platform::mrOk : platform::mrCancel;
}

}  // namespace

int QtUserInteraction::ShowMessage(const std::string& text, const std::string& title, platform::MessageIcon icon,
                                   platform::MessageButtons buttons) {
    return RunMessageBox(text, title, icon, buttons, "");
}

void QtUserInteraction::ShowMessageWithDetails(const std::string& text, const std::string& details,
                                               const std::string& title, platform::MessageIcon icon) {
    RunMessageBox(text, title, icon, platform::MessageButtons::Ok, details);
}

bool QtUserInteraction::InputPassword(QObject* owner, std::string& password) {
    // Unlike the message boxes, the prompt gets no substitute owner: an owner that is no widget is
    // passed on as null.
    return settings::RunPasswordDialog(qobject_cast<QWidget*>(owner), password);
}

bool QtUserInteraction::InputNewPassword(QObject* owner, std::string& password) {
    return settings::RunNewPasswordDialog(qobject_cast<QWidget*>(owner), password);
}

std::optional<std::string> QtUserInteraction::BrowseForFolder(QObject* owner, const std::string& title,
                                                              const std::string& startFolder) {
    // The picker shows where it is: the folder's own host path reads better
    // there than one through the prefix's drive links.
    std::error_code error;
    // Links are resolved for the part of the path that exists, and the rest is kept: with the
    // drive link d: leading to /data, a folder Mail below it is shown as /data/Mail. The error
    // code keeps a failure from throwing; the path is then empty and the picker chooses its own
    // start.
    const std::filesystem::path start =
        startFolder.empty() ? std::filesystem::path()
                            : std::filesystem::weakly_canonical(platform::ToHostPath(startFolder), error);
    const QString chosen = QFileDialog::getExistingDirectory(OwnerWindow(owner), QString::fromStdString(title),
                                                             QString::fromStdString(start.string()));
    if (chosen.isEmpty())
        return std::nullopt;
    // The caller works with Windows paths, so a folder that no drive reaches is refused here. It
    // gives the same empty answer as a cancelled picker, and the caller needs no message of its
    // own.
    if (auto windowsPath = platform::ToWindowsPath(chosen.toStdString()))
        return windowsPath;
    // Both values go into one arg() call, which fills the places in a single pass; a "%2" inside
    // the folder's name stays as it is.
    ShowMessage(QCoreApplication::translate("MessageBox",
                                            "The folder \"%1\" cannot be used: no drive of the Wine prefix \"%2\" "
                                            "leads to it.")
                    .arg(chosen, QString::fromStdString(platform::CurrentPrefix().Root().string()))
                    .toStdString(),
                "Error", platform::MessageIcon::Error, platform::MessageButtons::Ok);
    return std::nullopt;
}

void QtUserInteraction::ShellOpen(const std::string& target) {
    const auto url = platform::ShellOpenUrl(target);
    // A target that yields no URL and a URL the desktop declines end in the same message.
    if (url && QDesktopServices::openUrl(*url))
        return;
    ShowMessage(platform::ShellOpenFailureText(target), "Information", platform::MessageIcon::Warning,
                platform::MessageButtons::Ok);
}

void QtUserInteraction::ShowHelpTopic(int topic) {
    THelpWindow& window = THelpWindow::For(HelpFile);
    // The collection named is the one of the windows' language, when there is one.
    const QString collection =
        QString::fromStdString(HelpCollectionIn(HelpFile, platform::ChosenUiLanguage()).string());
    // Readiness is asked first because ShowTopic also answers false for a window that is not
    // ready, and the message would then blame the topic.
    if (!window.IsReady())
        ShowMessage(QCoreApplication::translate("MessageBox", "The help collection \"%1\" could not be opened.")
                        .arg(collection)
                        .toStdString(),
                    "Error", platform::MessageIcon::Error, platform::MessageButtons::Ok);
    else if (!window.ShowTopic(topic))
        ShowMessage(QCoreApplication::translate("MessageBox", "The help collection \"%1\" has no topic %2.")
                        .arg(collection)
                        .arg(topic)
                        .toStdString(),
                    "Error", platform::MessageIcon::Error, platform::MessageButtons::Ok);
}

void QtUserInteraction::ShowHelpContents() {
    ShowHelpTopic(platform::kContentsTopic);
}

}  // namespace app

/*
 * Builds the window's commands from tables: a row gives a command its QAction, caption, shortcut,
 * picture and handler, and the menus and tool buttons refer to these actions by object name.
 * CreateActions has to run before CreateMenus and CreateToolButtons, because both look the actions
 * up among the form's direct children and silently leave out what they don't find. Whether a
 * command starts from a button, a menu item or a shortcut, it passes through the action's
 * triggered signal into RunCommand, which calls the handler and shows an exception that escapes
 * it.
 */
#include "app/forms/main_form.h"

#include "app/failure_text.h"
#include "app/forms/main_form_tool_buttons.h"
#include "platform/forms/small_images.h"
#include "platform/user_interaction.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <string_view>

namespace app {

namespace {

// Must stay outside the picture indexes; 0 is a real one, used by RestoreAction, so zero cannot
// mean "none".
constexpr int noPicture = -1;

// The action list: every command of the window, behind its button, menu
// items and shortcut alike. All are always enabled; a command that needs a
// selected archive checks for one when it runs.
struct ActionRow {
    // The form's member that CreateActions fills, so other code reaches the action without a
    // lookup by name.
    QAction* TMainForm::*action;
    // Becomes the object name and is the key the menu and button tables search for; a misspelling
    // there drops the entry without an error.
    const char* name;
    // Stored untranslated: QT_TRANSLATE_NOOP only marks the text, and tr() translates it when the
    // action is made. The context written in the macro must therefore match this class.
    const char* caption;
    QKeySequence shortcut;
    int picture;
    void (TMainForm::*execute)();
};

const ActionRow actionRows[] = {
    {&TMainForm::BackupAction, "BackupAction", QT_TRANSLATE_NOOP("app::TMainForm", "Create Backup"),
     QKeySequence(Qt::Key_Insert), 1, &TMainForm::BackupActionExecute},
    {&TMainForm::RestoreAction, "RestoreAction", QT_TRANSLATE_NOOP("app::TMainForm", "Restore from Backup"),
     QKeySequence(Qt::Key_Backspace), 0, &TMainForm::RestoreActionExecute},
    {&TMainForm::DeleteAction, "DeleteAction", QT_TRANSLATE_NOOP("app::TMainForm", "Delete"),
     QKeySequence(Qt::Key_Delete), noPicture, &TMainForm::DeleteActionExecute},
    {&TMainForm::ExploreAction, "ExploreAction", QT_TRANSLATE_NOOP("app::TMainForm", "Explore"),
     QKeySequence(Qt::Key_F4), noPicture, &TMainForm::ExploreActionExecute},
    {&TMainForm::OptionsAction, "OptionsAction", QT_TRANSLATE_NOOP("app::TMainForm", "Options"),
     QKeySequence(Qt::CTRL | Qt::Key_O), 48, &TMainForm::OptionsActionExecute},
    {&TMainForm::ExitAction, "ExitAction", QT_TRANSLATE_NOOP("app::TMainForm", "Exit"),
     QKeySequence(Qt::ALT | Qt::Key_X), noPicture, &TMainForm::ExitActionExecute},
    {&TMainForm::HomeAction, "HomeAction", QT_TRANSLATE_NOOP("app::TMainForm", "Program Website"),
     QKeySequence(Qt::CTRL | Qt::Key_H), noPicture, &TMainForm::HomeActionExecute},
    {&TMainForm::SoftwareAction, "SoftwareAction", QT_TRANSLATE_NOOP("app::TMainForm", "Software"),
     QKeySequence(Qt::CTRL | Qt::Key_S), noPicture, &TMainForm::SoftwareActionExecute},
    {&TMainForm::ContactAction, "ContactAction", QT_TRANSLATE_NOOP("app::TMainForm", "Support"),
     QKeySequence(Qt::CTRL | Qt::Key_U), noPicture, &TMainForm::ContactActionExecute},
    {&TMainForm::HelpAction, "HelpAction", QT_TRANSLATE_NOOP("app::TMainForm", "Help"), QKeySequence(Qt::Key_F1),
     noPicture, &TMainForm::HelpActionExecute},
    {&TMainForm::ContentesAction, "ContentesAction", QT_TRANSLATE_NOOP("app::TMainForm", "Help Contents"),
     QKeySequence(Qt::CTRL | Qt::Key_F1), noPicture, &TMainForm::ContentesActionExecute},
    {&TMainForm::AboutAction, "AboutAction", QT_TRANSLATE_NOOP("app::TMainForm", "About"),
     QKeySequence(Qt::CTRL | Qt::Key_B), noPicture, &TMainForm::AboutActionExecute},
};

// Menus and buttons name their actions; a command this build does not have
// is left out, with the separator it would have needed.
const char* const separator = "-";

struct MenuRow {
    const char* caption;
    // The list does not own its names; it refers to an array that lives as long as the table row
    // it initialises. Assigning a temporary list to it later would leave it dangling.
    std::initializer_list<const char*> actions;
};

const MenuRow mainMenu[] = {
    {QT_TRANSLATE_NOOP("app::TMainForm", "File"),
     {"BackupAction", "RestoreAction", separator, "DeleteAction", "ExploreAction", separator, "OptionsAction",
      separator, "ExitAction"}},
    {QT_TRANSLATE_NOOP("app::TMainForm", "Web"), {"HomeAction", "SoftwareAction", separator, "ContactAction"}},
    {QT_TRANSLATE_NOOP("app::TMainForm", "Help"), {"ContentesAction", "HelpAction", separator, "AboutAction"}},
};

const std::initializer_list<const char*> popupMenu = {"RestoreAction", "DeleteAction", separator, "ExploreAction"};

struct ButtonRow {
    const char* name;
    const char* caption;
    const char* hint;
    const char* action;
};

// More rows than toolButtonCount do not compile, but fewer would leave zero-filled rows with null
// names at the end, so the count and the table change together.
const ButtonRow toolButtons[toolButtonCount] = {
    {"BackupBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Create"),
     QT_TRANSLATE_NOOP("app::TMainForm", "Create a new backup file"), "BackupAction"},
    {"RestoreBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Restore"),
     QT_TRANSLATE_NOOP("app::TMainForm", "Restore data from a backup file"), "RestoreAction"},
    {"DeleteBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Delete"),
     QT_TRANSLATE_NOOP("app::TMainForm", "Delete an existing backup file"), "DeleteAction"},
    {"ExploreBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Explore"),
     QT_TRANSLATE_NOOP("app::TMainForm", "Open the folder of the backup files"), "ExploreAction"},
    {"OptionsBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Options"),
     QT_TRANSLATE_NOOP("app::TMainForm", "Change the program's options"), "OptionsAction"},
    {"HomeBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Home"),
     QT_TRANSLATE_NOOP("app::TMainForm", "Open the program's home page"), "HomeAction"},
    {"HelpBtn", QT_TRANSLATE_NOOP("app::TMainForm", "Help"), QT_TRANSLATE_NOOP("app::TMainForm", "Click for help"),
     "HelpAction"},
};

// A separator is only remembered when met and added once a later action is found, so a menu never
// starts or ends with one and never shows two in a row. If DeleteAction and ExploreAction were
// missing from the File menu, the two separators around them would become one, between Restore and
// Options.
void FillMenu(QMenu* menu, const TMainForm* form, std::initializer_list<const char*> names) {
    bool separatorDue = false;
    for (const char* name : names) {
        // Comparing through string_view compares the text; two plain char pointers would compare
        // addresses.
        if (std::string_view(name) == separator) {
            separatorDue = !menu->isEmpty();
            continue;
        }
        // Direct children only: CreateActions makes the form the parent of its actions, and
        // actions deeper in child widgets must not match by chance.
        QAction* action = form->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!action)
            continue;
        if (separatorDue)
            menu->addSeparator();
        separatorDue = false;
        menu->addAction(action);
    }
}

}  // namespace

// When the message shows, the failed command has already been unwound, so its local objects, such
// as the lock of a backup or restore, are destroyed by then.
void TMainForm::RunCommand(void (TMainForm::*execute)()) {
    // The window's edge: an error no command handled is shown, never let
    // through the event loop, where it would end the program unexplained.
    try {
        (this->*execute)();
    } catch (const std::exception& error) {
        platform::Interaction().ShowMessage(UnhandledFailureText(error), "Error", platform::MessageIcon::Error,
                                            platform::MessageButtons::Ok);
    }
}

void TMainForm::CreateActions() {
    for (const ActionRow& row : actionRows) {
        auto* action = new QAction(tr(row.caption), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setShortcut(row.shortcut);
        if (row.picture != noPicture)
            action->setIcon(platform::SmallImage(row.picture));
        // The lambda copies the member pointer out of the row, and with the form as context object
        // the connection ends when the form does.
        connect(action, &QAction::triggered, this, [this, execute = row.execute] { RunCommand(execute); });
        // An action's shortcut works only once the action belongs to a widget; adding it to the
        // window makes it work without relying on a menu.
        addAction(action);
        this->*row.action = action;
    }
}

void TMainForm::CreateMenus() {
    for (const MenuRow& row : mainMenu)
        FillMenu(menuBar()->addMenu(tr(row.caption)), this, row.actions);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    FillMenu(PopupMenu, this, popupMenu);
}

void TMainForm::CreateToolButtons() {
    // The position comes from the row number, not from the buttons made so far. Without
    // HomeAction, row 5 would stay an empty gap and HelpBtn would keep its place at row 6.
    for (int row = 0; row < toolButtonCount; ++row) {
        const ButtonRow& button = toolButtons[row];
        QAction* action = findChild<QAction*>(QString::fromLatin1(button.action), Qt::FindDirectChildrenOnly);
        if (!action)
            continue;
        auto* pushButton = new QPushButton(tr(button.caption), ToolPanel);
        pushButton->setObjectName(QString::fromLatin1(button.name));
        pushButton->setToolTip(tr(button.hint));
        pushButton->setCursor(Qt::PointingHandCursor);
        // Reachable by Tab, but a click does not take the focus away from the list.
        pushButton->setFocusPolicy(Qt::TabFocus);
        pushButton->setGeometry(toolButtonLeft, ToolButtonTop(row), toolButtonWidth, toolButtonHeight);
        // The click triggers the action instead of calling the handler, so errors are caught in
        // RunCommand here too.
        connect(pushButton, &QPushButton::clicked, action, &QAction::trigger);
    }
}

}  // namespace app

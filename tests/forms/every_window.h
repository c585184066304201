/*
 * Builds a made-up machine, points the program's shared state at it, and walks the widgets of one
 * window after another, collecting pairs of window and text. EveryWindow drives the walk. It calls
 * TextsOf on windows it holds itself, and goes through TextsOfModal for those that are up only
 * while the call that opened them blocks. The users, backup root, program info and interaction are
 * set once at the start and serve all the windows after that, so the setup has to come first.
 * Files that a window is to list are written before that window is made.
 */
#pragma once

// Opens every window of the program in one language and gathers each text
// it shows: titles, labels, buttons, group boxes, tool tips, menus and their
// actions, tree and list items, column headers, the items of drop-down lists.

#include "app/forms/about_box.h"
#include "app/forms/main_form.h"
#include "app/forms/qt_user_interaction.h"
#include "app/forms/safety_archive_form.h"
#include "app/program_info.h"
#include "backup/forms/backup_form.h"
#include "backup/backup_run.h"
#include "backup/forms/backup_wiz.h"
#include "catalog/backup_folder.h"
#include "catalog/backup_index.h"
#include "catalog/components.h"
#include "mailenv/user_profiles.h"
#include "platform/forms/info_form.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/forms/path_edit.h"
#include "restore/forms/restore_form.h"
#include "restore/forms/restore_unpack_form.h"
#include "restore/forms/restore_wiz.h"
#include "settings/forms/options_form.h"
#include "settings/forms/password_dialog.h"
#include "settings/options.h"
#include "sample_program_info.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "when_modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <string>

namespace every_window {

struct ShownText {
    // The window's object name or, without one, its class name, so that a failed check can say
    // where the text was seen. Captions that are read without a window carry "run windows"
    // instead.
    QString window;
    // As the widget holds it: untrimmed, with any mnemonic ampersand or markup still in it.
    QString text;
};

// Blank texts are dropped here, so callers pass whatever a widget returns without testing it
// first. Only the test for blankness trims; the text is stored unchanged.
inline void AddText(QList<ShownText>& texts, const QString& window, const QString& text) {
    if (!text.trimmed().isEmpty())
        texts.append({window, text});
}

inline void AddActions(QList<ShownText>& texts, const QString& window, const QList<QAction*>& actions) {
    for (const QAction* action : actions) {
        AddText(texts, window, action->text());
        // Qt answers with the action's own text when no tool tip was set, so an equal one is
        // passed on as an empty string, which AddText drops.
        AddText(texts, window, action->toolTip() == action->text() ? QString() : action->toolTip());
        // Submenus are followed to any depth, and their actions are filed under the same window
        // name.
        if (action->menu())
            AddActions(texts, window, action->menu()->actions());
    }
}

// A header without a model has no captions to ask for, so it adds nothing. The header's own
// orientation is passed on, so one function serves both column and row headers.
inline void AddHeader(QList<ShownText>& texts, const QString& window, const QHeaderView* header) {
    if (!header || !header->model())
        return;
    for (int section = 0; section < header->count(); ++section)
        AddText(texts, window, header->model()->headerData(section, header->orientation()).toString());
}

// Every text of window and of the widgets and menus in it. The items of a
// view over the file system are file names, not the program's texts.
inline QList<ShownText> TextsOf(QWidget* window) {
    QList<ShownText> texts;
    const QString name =
        window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName();
    AddText(texts, name, window->windowTitle());
    // The search goes through all levels of children, hidden ones included, but leaves out the
    // window itself, which is why it is prepended. A menu that is also a child widget is reached
    // both here and through its action, so the same text can appear more than once.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        AddText(texts, name, widget->toolTip());
        AddActions(texts, name, widget->actions());
        // Each widget matches at most one branch of this chain. Combo box items are read from the
        // box itself, so the drop-down need not be open.
        if (auto* label = qobject_cast<QLabel*>(widget))
            AddText(texts, name, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            AddText(texts, name, button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            AddText(texts, name, group->title());
        else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            for (int item = 0; item < list->count(); ++item)
                AddText(texts, name, list->itemText(item));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget))
            AddHeader(texts, name, header);
        // A separate test, not part of the chain above, because it reads items rather than a
        // caption. The column titles of a tree are not read here: its header is a child widget and
        // comes up in the loop by itself.
        if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            // The iterator also visits nested items, whether or not their parents are expanded,
            // and yields null after the last one.
            for (QTreeWidgetItemIterator item(tree); *item; ++item)
                for (int column = 0; column < tree->columnCount(); ++column)
                    AddText(texts, name, (*item)->text(column));
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int row = 0; row < list->count(); ++row)
                AddText(texts, name, list->item(row)->text());
        }
    }
    return texts;
}

// A window that opens modally from start, taken apart and closed.
template <typename Window>
QList<ShownText> TextsOfModal(const std::function<void()>& start) {
    QList<ShownText> texts;
    // Set up before start runs, because start does not return until the modal window is closed.
    // The texts are copied out first, while the window still exists. A dialog is also rejected, so
    // it ends as cancelled and the code that opened it gets no consent to act on.
    WhenModal<Window> gather([&texts](Window* window) {
        texts = TextsOf(window);
        window->close();
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
    });
    start();
    return texts;
}

// Waits until the window is really on the screen, so that whatever it fills in while being shown
// is there to be read. A timeout marks the running test as failed.
inline void ShowExposed(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        QTest::qFail("the window was never shown", __FILE__, __LINE__);
}

// Registry text in Wine's file format, where backslashes inside keys and values are doubled. For
// "{A}" and "Anna" it gives the key [Identities\\{A}] with the Username "Anna", then the Outlook
// Express key below it with the Store Root C:\\Mail\\{A}. The closing blank line lets another
// section follow.
inline std::string UserHive(const std::string& id, const std::string& userName) {
    return "[Identities\\\\" + id + "] 0\n\"Username\"=\"" + userName + "\"\n\n[Identities\\\\" + id +
           "\\\\Software\\\\Microsoft\\\\Outlook Express\\\\5.0] 0\n\"Store Root\"=\"C:\\\\Mail\\\\" + id + "\"\n\n";
}

// Every window of the program, in the language installed, over a machine
// whose one identity is named userName and an archive that holds it, a
// second identity, savedName, from another machine, and the common items.
inline QList<ShownText> EveryWindow(const std::string& userName, const std::string& savedName) {
    QList<ShownText> texts;
    // Has to outlive all the windows below, since the folders made next and the paths on drive C
    // lie inside it. The users are refreshed only once it stands, so that userName is among them.
    testsupport::HandMadePrefix prefix(UserHive("{A}", userName));
    std::filesystem::create_directories(prefix.DriveC() / "Archives");
    std::filesystem::create_directories(prefix.DriveC() / "temp" / "QUORVX33");
    mailenv::Users().Refresh();
    catalog::SetBackupRoot("C:\\Archives");
    app::ProgramInfo = testsupport::SampleProgramInfo();
    // The product's name alone, which stays as it is in every language.
    app::ProgramInfo.LONGNAME = "Quorvex Backup";

    app::QtUserInteraction interaction;
    // The program now holds a pointer to a local object, which is why it is set back to null
    // before this function returns.
    platform::SetInteraction(&interaction);

    {
        // No archive has been written yet, so this form shows the empty catalogue, and the delete
        // action has nothing to delete.
        app::TMainForm form;
        ShowExposed(form);
        texts += TextsOf(&form);
        // The empty catalogue's refusal, in a message box of its own.
        texts += TextsOfModal<QMessageBox>([&form] { form.DeleteAction->trigger(); });
    }
    {
        // Safety archives listed with their marks.
        const std::filesystem::path archives = platform::ToHostPath(catalog::GetBackupFolder());
        // Two shapes of name: one tells which archive was being restored, the other stops after
        // "before restoring". The files must exist before the form is made, and are removed
        // afterwards so that later windows do not list them.
        const std::vector<std::filesystem::path> listed{
            archives / "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.qvx",
            archives / "17-12-2026 13-06-00 before restoring.qvx"};
        for (const std::filesystem::path& archive : listed)
            testsupport::WriteFile(archive, "MSCF");
        app::TMainForm form;
        ShowExposed(form);
        texts += TextsOf(&form);
        for (const std::filesystem::path& archive : listed)
            std::filesystem::remove(archive);
    }
    texts += TextsOfModal<QMessageBox>([] {
        // Takes the wizard's own translation of the question, as no step here brings the wizard to
        // ask it. The box also yields the texts of its OK and Cancel buttons.
        platform::Interaction().ShowMessage(
            QCoreApplication::translate("restore::TRestoreWiz", "Clear the list?").toStdString(), "Confirm",
            platform::MessageIcon::Question, platform::MessageButtons::OkCancel);
    });
    // A backup's problems, named under a button of their own.
    texts += TextsOfModal<QMessageBox>([] {
        platform::Interaction().ShowMessageWithDetails(backup::CompletedWithProblemsText(1), "C:\\a.doc",
                                                       "Information", platform::MessageIcon::Warning);
    });
    texts += TextsOfModal<app::TAboutBox>([] { app::ShowAboutBox(); });
    // The same form is opened twice because it is told which operation it warns about, and each of
    // the two has texts to check.
    texts += TextsOfModal<platform::TInfoForm>([] { platform::ShowCloseProgramsWarning(nullptr, "backup"); });
    texts += TextsOfModal<platform::TInfoForm>([] { platform::ShowCloseProgramsWarning(nullptr, "restore"); });
    {
        settings::TOptionsForm options;
        ShowExposed(options);
        texts += TextsOf(&options);
        texts += TextsOfModal<QFileDialog>([&options] { options.Button7->click(); });
    }
    std::string password;
    texts += TextsOfModal<QDialog>([&password] { settings::RunPasswordDialog(nullptr, password); });
    texts += TextsOfModal<QDialog>([&password] { settings::RunNewPasswordDialog(nullptr, password); });

    // Fifteen lines in all: six staged files for each of the two identities, such as 0_0.dbx and
    // 0.acc for the first, and three common ones that carry no name.
    std::vector<std::string> index;
    for (const auto& [number, id, name] :
         {std::tuple<std::string, std::string, std::string>{"0", "{A}", userName}, {"1", "{B}", savedName}})
        for (const std::string& staged :
             {number + "_0.dbx", number + ".acc", number + ".rul", number + ".bsl", number + ".sig", number + ".set"})
            index.push_back(catalog::FormatIndexLine({staged, "", id, number, name}));
    for (const char* staged : {"ab.wab", "#.doc", "#.fav"})
        index.push_back(catalog::FormatIndexLine({staged, "", "16", "", ""}));
    // Saved into the folder made at the start, which the restore wizard below is given as its
    // staging folder, so this must come before that wizard is shown.
    catalog::SaveIndexFile("C:\\temp\\QUORVX33\\index.txt", index);
    {
        backup::TBackupWiz wizard(nullptr);
        ShowExposed(wizard);
        texts += TextsOf(&wizard);
    }
    {
        restore::TRestoreWiz wizard(nullptr);
        // Both fields are filled in before the wizard is shown, so that it comes up with an
        // archive already unpacked.
        wizard.FStagingFolder = "C:\\temp\\QUORVX33\\";
        wizard.FBackupDate = "01.02.2024 10:00:00";
        ShowExposed(wizard);
        texts += TextsOf(&wizard);
        texts += TextsOfModal<restore::TPathEdit>([&wizard] { wizard.AddAction->trigger(); });
    }
    // The run windows as they stand before their work, and the captions
    // their work shows.
    {
        // These four are constructed but never shown. TextsOf reads properties, not the screen, so
        // it works on them all the same.
        backup::TBackupForm run(nullptr);
        texts += TextsOf(&run);
        restore::TRestoreUnpackForm unpack(nullptr);
        texts += TextsOf(&unpack);
        restore::TRestoreForm restoring({}, {}, "C:\\temp\\QUORVX33\\", nullptr);
        texts += TextsOf(&restoring);
        app::TSafetyArchiveForm safety({}, {}, "01-02-2024 10-00-00.qvx", nullptr);
        texts += TextsOf(&safety);
        // The captions change while a run goes on, so they are taken from the component table and
        // passed through ProgressText. Components with a blank one add nothing for it.
        for (const catalog::ComponentRow& component : catalog::AllComponents()) {
            AddText(texts, QStringLiteral("run windows"), platform::TRunWindow::ProgressText(component.CopyCaption));
            AddText(texts, QStringLiteral("run windows"), platform::TRunWindow::ProgressText(component.StatusLine));
        }
    }
    platform::SetInteraction(nullptr);
    return texts;
}

}  // namespace every_window

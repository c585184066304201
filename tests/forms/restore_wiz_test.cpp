/*
 * Drives the restore wizard and its mapping dialog by keys, clicks and direct calls, and checks
 * what they offer and return. Open writes a registry hive for the identities on the machine and an
 * index for those in the archive, then builds the wizard over both. The tree shows what the
 * archive holds, the mapping list pairs saved identities with present ones, and the two together
 * decide whether OK is enabled. Modal windows block the caller, so the steps for them are queued
 * before the action that opens them.
 */
#include "restore/forms/restore_wiz.h"

#include "catalog/backup_index.h"
#include "platform/forms/check_tree_view.h"
#include "platform/forms/wizard_bottom_panel.h"
#include "platform/user_interaction.h"
#include "restore/forms/ex_list_view.h"
#include "restore/forms/path_edit.h"
#include "restore/forms/rst_tree_node.h"
#include "scripted_interaction.h"
#include "support/hand_made_prefix.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// An identity on the machine being restored to, in contrast to the saved ones that IdentityLines
// puts into the index.
struct PresentIdentity {
    std::string Id;
    std::string UserName;
};

// Backslashes are doubled in the hive text itself, so each takes four in the C++ literal. Identity
// {A1} gives the section [Identities\\{A1}] with its name and a second section whose store root is
// C:\\Mail\\{A1}. No identities give an empty hive.
std::string UserHive(const std::vector<PresentIdentity>& identities) {
    std::string hive;
    for (const PresentIdentity& identity : identities) {
        hive += "[Identities\\\\" + identity.Id + "] 0\n\"Username\"=\"" + identity.UserName + "\"\n\n";
        hive += "[Identities\\\\" + identity.Id + "\\\\Software\\\\Microsoft\\\\Outlook Express\\\\5.0] 0\n" +
                "\"Store Root\"=\"C:\\\\Mail\\\\" + identity.Id + "\"\n\n";
    }
    return hive;
}

// Index lines of one saved identity: two message files, the registry
// components and the settings with their further dumps.
std::vector<std::string> IdentityLines(int number, const std::string& id, const std::string& user) {
    // The number prefixes each staged name and is also a field of the line: 1 gives "1_0.dbx" with
    // "origin of 1_0.dbx". Two identities in one index need different numbers, or their staged
    // names would clash.
    const std::string n = std::to_string(number);
    std::vector<std::string> lines;
    // Nine lines make six components: the two .dbx files share one, and so do .set, .se0 and .se1.
    // Tests rely on the order, reading the second message item as "1_1.dbx".
    for (const std::string& staged : {n + "_0.dbx", n + "_1.dbx", n + ".acc", n + ".rul", n + ".bsl", n + ".sig",
                                      n + ".set", n + ".se0", n + ".se1"})
        lines.push_back(catalog::FormatIndexLine({staged, "origin of " + staged, id, n, user}));
    return lines;
}

std::vector<std::string> CommonLines() {
    // Five lines make three components, as the .doc lines belong together. Id number and user name
    // are empty, which sets these apart from identity lines; the third field holds a number or
    // nothing instead of an id.
    return {catalog::FormatIndexLine({"ab.wab", "C:\\users\\me\\me.wab", "", "", ""}),
            catalog::FormatIndexLine({"#.doc", "", "16", "", ""}),
            catalog::FormatIndexLine({"#.doc", "Letters", "16", "", ""}),
            catalog::FormatIndexLine({"0.doc", "Letters\\a.txt", "32", "", ""}),
            catalog::FormatIndexLine({"#.fav", "", "17", "", ""})};
}

template <typename... Parts>
std::vector<std::string> Join(const Parts&... parts) {
    // The fold appends the vectors from left to right, so index lines keep the order of the
    // arguments. Each argument has to be a container of strings, which is why single lines are
    // wrapped in a vector first.
    std::vector<std::string> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

// A null parent means the top level of tree; otherwise tree is not touched and may be null. One of
// the two must be given.
QStringList Captions(const QTreeWidgetItem* parent, const QTreeWidget* tree) {
    QStringList captions;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int index = 0; index < count; ++index)
        captions << (parent ? parent->child(index) : tree->topLevelItem(index))->text(0);
    return captions;
}

// Puts text and check into one string, such as "A => A [x]", so that a single comparison covers
// both.
QStringList Lines(const restore::TExListView& list) {
    QStringList lines;
    for (int row = 0; row < list.count(); ++row)
        lines << list.item(row)->text() + (list.Checked(list.item(row)) ? " [x]" : " [ ]");
    return lines;
}

// Walks down one caption per step: "Identities/Boris" finds Identities at the top level, then
// Boris among its children. Among equal captions the first wins, and null comes back as soon as a
// step finds nothing.
QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& path) {
    QTreeWidgetItem* node = nullptr;
    for (const QString& caption : path.split('/')) {
        const int count = node ? node->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int index = 0; index < count && !next; ++index) {
            QTreeWidgetItem* candidate = node ? node->child(index) : tree->topLevelItem(index);
            if (candidate->text(0) == caption)
                next = candidate;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// Runs steps against the modal window that opens next; one a failed step
// leaves open is closed, so the test goes on.
void WhenModalOpens(std::function<void(QWidget*)> steps) {
    // A zero timer fires when an event loop next runs, which is the modal window's own if this is
    // called right before opening it. The steps are captured by value because this function has
    // returned by then.
    QTimer::singleShot(0, [steps] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        steps(modal);
        // The steps may have closed the window already. The pointer is then only compared, and
        // close is called just when it is still the active one.
        if (QApplication::activeModalWidget() == modal)
            modal->close();
    });
}

}  // namespace

class RestoreWizTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    std::unique_ptr<restore::TRestoreWiz> wizard;
    ScriptedInteraction interaction;

    // A wizard over an unpacked archive with these index lines (none: no
    // index at all), on a machine with these identities; shown unless it is
    // to be run modally.
    void Open(const std::vector<PresentIdentity>& present, const std::optional<std::vector<std::string>>& index,
              bool show = true) {
        // The prefix has to exist before the index is saved, as the path on C: leads into it.
        prefix = std::make_unique<testsupport::HandMadePrefix>(UserHive(present));
        std::filesystem::create_directories(prefix->DriveC() / "temp" / "QUORVX33");
        // No value leaves the index file out altogether, which is not the same as an empty list,
        // for which a file is written.
        if (index)
            catalog::SaveIndexFile("C:\\temp\\QUORVX33\\index.txt", *index);
        wizard = std::make_unique<restore::TRestoreWiz>(nullptr);
        // These are set after construction and before the wizard is shown, so whatever depends on
        // them cannot be worked out in the constructor.
        wizard->FStagingFolder = "C:\\temp\\QUORVX33\\";
        wizard->FBackupDate = "01.02.2024 10:00:00";
        if (!show)
            return;
        wizard->show();
        // A failure here leaves only this helper; the calling test is marked as failed but runs
        // on.
        QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    }

    bool Enabled(QAction* action) const { return action->isEnabled(); }

private slots:
    void init() {
        // A fresh object drops the replies and messages of the previous test before it is
        // installed.
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    void cleanup() {
        // The wizard goes before the prefix whose files it works on, and the interaction is
        // uninstalled last, so it is still there while the wizard is destroyed.
        wizard.reset();
        prefix.reset();
        platform::SetInteraction(nullptr);
    }

    void treeOffersWhatTheArchiveHoldsIdentityByIdentity() {
        // Two edge cases: Ghost has a name but no line of a known kind, and {D} has messages but
        // no name. Neither gets a node, yet Ghost still counts among the saved identities below.
        const auto unknownOnly = catalog::FormatIndexLine({"2.xyz", "x", "{C}", "2", "Ghost"});
        const auto nameless = catalog::FormatIndexLine({"3_0.dbx", "Inbox.dbx", "{D}", "3", ""});
        Open({}, Join(IdentityLines(0, "{A}", "Anna"), IdentityLines(1, "{B}", "Boris"),
                      std::vector<std::string>{unknownOnly, nameless}, CommonLines()));

        QCOMPARE(wizard->windowTitle(), QStringLiteral("Restoring from file made on [01.02.2024 10:00:00]"));
        QCOMPARE(Captions(nullptr, wizard->FTree), (QStringList{"Identities", "Common"}));
        // Ghost has lines of no component: its node would pass for a component.
        QCOMPARE(Captions(FindNode(wizard->FTree, "Identities"), nullptr), (QStringList{"Anna", "Boris"}));
        QCOMPARE(
            Captions(FindNode(wizard->FTree, "Identities/Boris"), nullptr),
            (QStringList{"Messages", "Accounts", "Message Rules", "Blocked Senders List", "Signatures", "Settings"}));
        QCOMPARE(Captions(FindNode(wizard->FTree, "Common"), nullptr),
                 (QStringList{"Address Book", "My Documents", "Favorites"}));
        QVERIFY(FindNode(wizard->FTree, "Identities/Boris/Settings")->isExpanded() ||
                FindNode(wizard->FTree, "Identities/Boris")->isExpanded());
        QCOMPARE(wizard->FTree->currentItem(), wizard->FTree->topLevelItem(0));
        QCOMPARE(wizard->SavedIdentities(), (std::vector<std::string>{"Anna", "Boris", "Ghost"}));

        const std::vector<restore::RestoreNode> roots = wizard->RestoreRoots();
        // The nodes mirror the tree by position: root 0 is Identities, its child 1 is Boris, and
        // his child 0 is Messages.
        const restore::RestoreNode& messages = roots[0].Children[1].Children[0];
        QVERIFY(messages.Kind == catalog::ComponentKind::Messages);
        QCOMPARE(messages.IdentityName, std::string("Boris"));
        QCOMPARE(messages.Items.size(), 2u);
        QCOMPARE(messages.Items[1]->StagedName, std::string("1_1.dbx"));
        QCOMPARE(messages.Items[1]->IdOrAttr, std::string("{B}"));
        const restore::RestoreNode& settings = roots[0].Children[1].Children[5];
        QVERIFY(settings.Kind == catalog::ComponentKind::Settings);
        // The .set, .se0 and .se1 lines give one item, not three, so the further dumps are not
        // listed on their own.
        QCOMPARE(settings.Items.size(), 1u);
        const restore::RestoreNode& documents = roots[1].Children[1];
        QVERIFY(documents.Kind == catalog::ComponentKind::MyDocuments);
        QCOMPARE(documents.Ext, std::string(".doc"));
        // All three .doc lines are kept, including the first with an empty origin, which is why
        // "Letters" is at index 1.
        QCOMPARE(documents.Items.size(), 3u);
        QCOMPARE(documents.Items[1]->Origin, std::string("Letters"));
        // Everything starts out checked, at the top and further down.
        QVERIFY(roots[0].Checked && roots[1].Children[2].Checked);
    }

    void treeLeavesOutGroupsWithNothingInThem_data() {
        QTest::addColumn<QStringList>("index");
        QTest::addColumn<QStringList>("roots");
        const auto anna = IdentityLines(0, "{A}", "Anna");
        QStringList identityOnly;
        for (const auto& line : anna)
            identityOnly << QString::fromStdString(line);
        QStringList commonOnly;
        for (const auto& line : CommonLines())
            commonOnly << QString::fromStdString(line);
        QTest::newRow("no common items") << identityOnly << QStringList{"Identities"};
        QTest::newRow("common items only") << commonOnly << QStringList{"Common"};
        // The identity has a name and a namesake on the machine, but its one line is of no
        // component, so even the Identities group is absent.
        QTest::newRow("identity lines of no component")
            << QStringList{QString::fromStdString(catalog::FormatIndexLine({"0.xyz", "", "{A}", "0", "Anna"}))}
            << QStringList{};
    }

    void treeLeavesOutGroupsWithNothingInThem() {
        QFETCH(QStringList, index);
        QFETCH(QStringList, roots);
        std::vector<std::string> lines;
        for (const QString& line : index)
            lines.push_back(line.toStdString());
        Open({{"{A1}", "Anna"}}, lines);
        QCOMPARE(Captions(nullptr, wizard->FTree), roots);
        // Anna is present on the machine, so where there are identities their mapping is checked
        // too, and OK depends on the tree alone.
        QCOMPARE(wizard->BP->OkButton->isEnabled(), !roots.isEmpty());
    }

    void withoutIndexNothingCanBeRestored() {
        Open({{"{A1}", "Anna"}}, std::nullopt);
        QCOMPARE(wizard->FTree->topLevelItemCount(), 0);
        QCOMPARE(wizard->FMappings->count(), 0);
        QVERIFY(!wizard->BP->OkButton->isEnabled());
    }

    void namesThatDifferOnlyInCaseAreOneIdentityAndLockTheList() {
        Open({{"{9F}", "main identity"}}, IdentityLines(0, "{3F}", "Main Identity"));
        // The line shows each side in its own spelling, saved name first.
        QCOMPARE(Lines(*wizard->FMappings), QStringList{"Main Identity => main identity [x]"});
        // With a single identity on each side the pairing leaves no choice, so the line can be
        // neither removed nor joined by another.
        QVERIFY(!Enabled(wizard->AddAction));
        QVERIFY(!Enabled(wizard->DelAction));
        QVERIFY(!Enabled(wizard->ClearAction));
        QVERIFY(wizard->BP->OkButton->isEnabled());
        // The id is that of the identity on the machine, {9F}, and not the saved {3F}.
        QCOMPARE(wizard->Mappings().front().Pair.TargetId, std::string("{9F}"));
        QCOMPARE(wizard->FMappings->currentRow(), 0);
    }

    void aSavedIdentityWithoutNamesakeIsMappedByHand() {
        // A pairs up by itself. That leaves B saved without a partner and C present without one,
        // the two names that the dialog has to offer.
        Open({{"{A1}", "A"}, {"{C1}", "C"}}, Join(IdentityLines(0, "{A0}", "A"), IdentityLines(1, "{B0}", "B")));
        QCOMPARE(Lines(*wizard->FMappings), QStringList{"A => A [x]"});
        QVERIFY(Enabled(wizard->AddAction));

        // Queued before Insert is pressed, since that key press does not return until the dialog
        // has closed.
        WhenModalOpens([](QWidget* modal) {
            auto* dialog = qobject_cast<restore::TPathEdit*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->CbFrom->count(), 1);
            QCOMPARE(dialog->CbFrom->currentText(), QStringLiteral("B"));
            QCOMPARE(dialog->CbTo->count(), 1);
            QCOMPARE(dialog->CbTo->currentText(), QStringLiteral("C"));
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QTest::keyClick(wizard->FMappings, Qt::Key_Insert);

        QCOMPARE(Lines(*wizard->FMappings), (QStringList{"A => A [x]", "B => C [x]"}));
        QCOMPARE(wizard->FMappings->currentRow(), 1);
        QVERIFY(wizard->FMappings->item(1)->isSelected());
        // Both sides are used up now, so there is nothing more to add.
        QVERIFY(!Enabled(wizard->AddAction));
        const std::vector<restore::MappingLine> mappings = wizard->Mappings();
        QCOMPARE(mappings[1].Pair.SavedName, std::string("B"));
        QCOMPARE(mappings[1].Pair.TargetName, std::string("C"));
        QCOMPARE(mappings[1].Pair.TargetId, std::string("{C1}"));
    }

    void aChecklessMappingMakesItsIdentityUnrestorable() {
        Open({{"{A1}", "A"}, {"{C1}", "C"}}, Join(IdentityLines(0, "{A0}", "A"), CommonLines()));
        QTreeWidgetItem* common = FindNode(wizard->FTree, "Common");
        // With Common off, the checked identity and its checked mapping are enough for OK.
        wizard->FTree->SetChecked(common, false);
        QVERIFY(wizard->BP->OkButton->isEnabled());

        wizard->FMappings->setFocus();
        wizard->FMappings->setCurrentRow(0);
        // Space toggles the current row. With its mapping off, A no longer counts although its
        // tree nodes are still checked, and Common is off as well.
        QTest::keyClick(wizard->FMappings, Qt::Key_Space);
        QVERIFY(!wizard->FMappings->Checked(wizard->FMappings->item(0)));
        QVERIFY(!wizard->BP->OkButton->isEnabled());

        // An unchecked group hides its children whatever their own checks.
        wizard->FTree->SetChecked(common, true);
        QVERIFY(wizard->BP->OkButton->isEnabled());
        // The group stays checked while its children are switched off one by one: a checked group
        // with no checked child offers nothing to restore.
        wizard->FTree->SetChecked(FindNode(wizard->FTree, "Common/Address Book"), false);
        wizard->FTree->SetChecked(FindNode(wizard->FTree, "Common/My Documents"), false);
        wizard->FTree->SetChecked(FindNode(wizard->FTree, "Common/Favorites"), false);
        QVERIFY(!wizard->BP->OkButton->isEnabled());
        // Checking the mapping brings A back into play, until its group is switched off just
        // below.
        wizard->FMappings->SetChecked(wizard->FMappings->item(0), true);
        QVERIFY(wizard->BP->OkButton->isEnabled());
        wizard->FTree->SetChecked(FindNode(wizard->FTree, "Identities"), false);
        QVERIFY(!wizard->BP->OkButton->isEnabled());
    }

    void deleteAndClearAskFirstAndCancelChangesNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("linesLeft");
        // Keys travel as int because that is the column's type, and they are cast back when
        // pressed. The list starts with two lines, so deleting leaves 1, clearing 0 and cancelling
        // 2.
        QTest::newRow("Delete, OK") << int(Qt::Key_Delete) << platform::mrOk << "Delete \"B => B\"?" << 1;
        QTest::newRow("Delete, Cancel") << int(Qt::Key_Delete) << platform::mrCancel << "Delete \"B => B\"?" << 2;
        QTest::newRow("Clear, OK") << int(Qt::Key_F4) << platform::mrOk << "Clear the list?" << 0;
        QTest::newRow("Clear, Cancel") << int(Qt::Key_F4) << platform::mrCancel << "Clear the list?" << 2;
    }

    void deleteAndClearAskFirstAndCancelChangesNothing() {
        QFETCH(int, key);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(int, linesLeft);
        Open({{"{A1}", "A"}, {"{B1}", "B"}}, Join(IdentityLines(0, "{A0}", "A"), IdentityLines(1, "{B0}", "B")));
        // The answer must be in place before the key press that asks the question.
        interaction.replies = {answer};
        wizard->FMappings->setFocus();
        // Clicking the middle of row 1 makes "B => B" the line that Delete refers to. The click
        // goes to the viewport, where item views receive their mouse events.
        QTest::mouseClick(wizard->FMappings->viewport(), Qt::LeftButton, {},
                          wizard->FMappings->visualItemRect(wizard->FMappings->item(1)).center());
        QTest::keyClick(wizard->FMappings, Qt::Key(key));
        // Comparing the whole list proves that one question was asked, and no more.
        QCOMPARE(interaction.messages, std::vector<std::string>{"Confirm: " + question.toStdString()});
        QCOMPARE(wizard->FMappings->count(), linesLeft);
        if (linesLeft == 1)
            QCOMPARE(Lines(*wizard->FMappings), QStringList{"A => A [x]"});
    }

    void pathDialogOffersOkOnlyWithBothSidesChosen() {
        restore::TPathEdit dialog(nullptr);
        int result = -1;
        // Runs inside the dialog's own event loop, started by exec below.
        QTimer::singleShot(0, [&dialog] {
            QVERIFY(!dialog.Button1->isEnabled());
            // The first item added to an empty combo box becomes the current one, so adding it
            // also chooses it. One side alone must not enable OK, and Return must not close the
            // dialog either.
            dialog.CbFrom->addItem(QStringLiteral("B"));
            QVERIFY(!dialog.Button1->isEnabled());
            QTest::keyClick(&dialog, Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            dialog.CbTo->addItem(QStringLiteral("C"), 1);
            QVERIFY(dialog.Button1->isEnabled());
            // Clearing a side takes the choice away again, so the button has to follow changes in
            // both directions.
            dialog.CbFrom->clear();
            QVERIFY(!dialog.Button1->isEnabled());
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        result = dialog.exec();
        QCOMPARE(result, platform::mrCancel);
    }

    void okWarnsFirstAndTheWholeChoiceWorksFromTheKeyboard() {
        // Not shown here, because exec shows the wizard itself and runs the queued steps in its
        // loop.
        Open({{"{A1}", "A"}}, Join(IdentityLines(0, "{A0}", "A"), CommonLines()), false);
        int result = -1;
        QTimer::singleShot(0, [this] {
            // Keys go where the wizard's focus is; it starts on the tree.
            const auto press = [this](Qt::Key key) { QTest::keyClick(wizard->focusWidget(), key); };
            QCOMPARE(wizard->focusWidget(), wizard->FTree);
            // Space on the first node, "Identities"; Down and Space twice on
            // "A": one check off, one back on.
            press(Qt::Key_Space);
            press(Qt::Key_Down);
            press(Qt::Key_Space);
            press(Qt::Key_Space);
            // The close-programs warning: Esc keeps the wizard open.
            WhenModalOpens([](QWidget* warning) { QTest::keyClick(warning, Qt::Key_Escape); });
            press(Qt::Key_Return);
            QVERIFY(wizard->isVisible());
            // The first Return was turned down at the warning, so the second has to raise it
            // again. Accepting it ends the wizard with mrOk.
            WhenModalOpens([](QWidget* warning) { QTest::keyClick(warning, Qt::Key_Return); });
            press(Qt::Key_Return);
        });
        result = wizard->exec();
        QCOMPARE(result, platform::mrOk);
        const std::vector<restore::RestoreNode> roots = wizard->RestoreRoots();
        // Group and child keep separate checks: Identities is off while A beneath it is still on.
        // Common remained checked, so OK was available all along.
        QVERIFY(!roots[0].Checked);
        QVERIFY(roots[0].Children[0].Checked);
        QVERIFY(roots[1].Checked);
        QCOMPARE(wizard->Mappings().size(), 1u);
    }

    void escapeCancels() {
        Open({{"{A1}", "A"}}, IdentityLines(0, "{A0}", "A"), false);
        // No steps are queued for a second window: Escape must end the wizard without the warning
        // that OK brings up.
        QTimer::singleShot(0, [this] { QTest::keyClick(wizard->focusWidget(), Qt::Key_Escape); });
        QCOMPARE(wizard->exec(), platform::mrCancel);
    }
};

QTEST_MAIN(RestoreWizTest)
#include "restore_wiz_test.moc"

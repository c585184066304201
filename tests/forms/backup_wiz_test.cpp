/*
 * Drives the backup wizard through Qt Test and checks its tree, OK button, caption, warning, size
 * column and shutdown. Each test builds a HandMadePrefix before the wizard, so the data is there
 * when the wizard is constructed and is torn down after it. The helpers find nodes by a path of
 * captions, toggle them with the keyboard and compare a branch with a table of expected rows. The
 * platform layer talks to one shared ScriptedInteraction, renewed before each test. Modal tests
 * queue their steps before exec(), because that call does not return until the steps have closed
 * the window.
 */
#include "backup/forms/backup_wiz.h"
#include "backup/disk_space.h"
#include "backup/forms/bk_tree_node.h"
#include "catalog/archive_names.h"
#include "forms/modal_steps.h"
#include "platform/forms/check_tree_view.h"
#include "platform/forms/small_images.h"
#include "platform/forms/wizard_bottom_panel.h"
#include "platform/user_interaction.h"
#include "scripted_interaction.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using backup::TBackupWiz;
using backup::TBkTreeNode;
using catalog::ComponentKind;

namespace {

// Anna and a nameless identity with message stores, and one without a store,
// which the program does not offer.
const char kTwoIdentities[] = R"([Identities\\{A}] 0
"Username"="Anna"

[Identities\\{A}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\store\\a"

[Identities\\{B}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\store\\b"

[Identities\\{C}] 0
"Username"="No Store"
)";

// Appended to kTwoIdentities by the tests that need files. The text opens with a line break, so
// its section header starts on a line of its own after the join. The folders map to Favorites and
// Documents directly under DriveC().
const char kShellFolders[] = R"(
[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\Favorites"
"Personal"="C:\\Documents"
)";

// One expected row of a branch. Image is an index for platform::SmallImage, and IdentityId is
// compared with the id stored in the node, not with its caption.
struct ExpectedNode {
    QString Caption;
    ComponentKind Kind;
    std::string IdentityId;
    int Image;
};

// The node shows picture index of the main window's small pictures.
bool ShowsPicture(const QTreeWidgetItem* node, int index) {
    // QIcon has no comparison of its own, so both pictures are rendered at 16 by 16 and compared
    // by pixels. Two null images would compare equal, hence the separate check that the node shows
    // something.
    const QImage shown = node->icon(0).pixmap(16, 16).toImage();
    return !shown.isNull() && shown == platform::SmallImage(index).pixmap(16, 16).toImage();
}

// The rows stand in the order the tree must show them, since CompareChildren matches by position.
// Only the id differs from one identity to the next.
std::vector<ExpectedNode> IdentityItems(const std::string& id) {
    return {{"Messages", ComponentKind::Messages, id, 183},
            {"Accounts", ComponentKind::Accounts, id, 181},
            {"Message Rules", ComponentKind::MessageRules, id, 191},
            {"Blocked Senders List", ComponentKind::BlockedSenders, id, 195},
            {"Signatures", ComponentKind::Signatures, id, 190},
            {"Settings", ComponentKind::Settings, id, 188}};
}

// Items that belong to no identity, again in the order shown.
const std::vector<ExpectedNode> kCommonItems{{"Address Book", ComponentKind::AddressBook, "", 184},
                                             {"My Documents", ComponentKind::MyDocuments, "", 185},
                                             {"Favorites", ComponentKind::Favorites, "", 186}};

// A failed check returns from this helper only: the test is marked as failed, but its caller
// carries on with the next statement.
void CompareChildren(const QTreeWidgetItem* parent, const std::vector<ExpectedNode>& expected) {
    // Comes first because the loop indexes expected by the child's row. With more children than
    // expected rows it would read past the end of the vector.
    QCOMPARE(parent->childCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < parent->childCount(); ++row) {
        const auto* node = static_cast<const TBkTreeNode*>(parent->child(row));
        const ExpectedNode& wanted = expected[static_cast<std::size_t>(row)];
        // type() belongs to the base item, so it can be compared before the loop relies on the
        // fields that TBkTreeNode adds.
        QCOMPARE(node->type(), TBkTreeNode::NodeType);
        QCOMPARE(node->text(0), wanted.Caption);
        QVERIFY(node->Kind == wanted.Kind);
        QCOMPARE(node->IdentityId, wanted.IdentityId);
        QCOMPARE(node->childCount(), 0);
        QVERIFY(ShowsPicture(node, wanted.Image));
    }
}

// Walks down one level for each caption and returns nullptr if one is missing. Among siblings with
// the same caption the first wins. split() keeps empty parts, so "Identities//Messages" gives
// "Identities", "" and "Messages" and passes through the identity without a name.
QTreeWidgetItem* Node(TBackupWiz& wizard, const QString& path) {
    QTreeWidgetItem* node = nullptr;
    for (const QString& caption : path.split('/')) {
        // While node is null the search is at the top of the tree, so the first caption is looked
        // up among the top-level items.
        const int count = node ? node->childCount() : wizard.Tree->topLevelItemCount();
        QTreeWidgetItem* found = nullptr;
        for (int row = 0; row < count && !found; ++row) {
            QTreeWidgetItem* child = node ? node->child(row) : wizard.Tree->topLevelItem(row);
            if (child->text(0) == caption)
                found = child;
        }
        node = found;
        // Without this return a missing caption would leave node null, and the next caption would
        // be searched from the top level again.
        if (!node)
            return nullptr;
    }
    return node;
}

// Space on a node, as the user toggles its box from the keyboard.
void Toggle(TBackupWiz& wizard, const QString& path) {
    // If the path is not found, the check ends this helper only, and the test goes on without the
    // toggle.
    QTreeWidgetItem* node = Node(wizard, path);
    QVERIFY2(node, qPrintable(path));
    // The key acts on the current item, so the node is made current before Space is sent.
    wizard.Tree->setCurrentItem(node);
    QTest::keyClick(wizard.Tree, Qt::Key_Space);
}

}  // namespace

// Qt Test runs each of the test slots below on the same object, with init() before and cleanup()
// after it.
class BackupWizTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Assigning a new object drops what the previous test recorded, such as its help topics.
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    // Takes the pointer back, so the platform layer is not left pointing into a test object that
    // is gone.
    void cleanup() { platform::SetInteraction(nullptr); }

    void treeOffersEveryIdentityWithAStoreAndTheCommonItemsAllChecked() {
        testsupport::HandMadePrefix prefix(kTwoIdentities);
        TBackupWiz wizard(nullptr);
        wizard.show();
        // The focus check further down needs an active window; focusWidget() is null while the
        // application has none.
        QVERIFY(QTest::qWaitForWindowActive(&wizard));

        QCOMPARE(wizard.Tree->topLevelItemCount(), 2);
        QTreeWidgetItem* identities = wizard.Tree->topLevelItem(0);
        QCOMPARE(identities->text(0), QString("Identities"));
        // Two and not three: {C} has a name but no store root. {B} has a store but no name, so it
        // is offered with an empty caption and is told apart by its id.
        QCOMPARE(identities->childCount(), 2);
        QCOMPARE(identities->child(0)->text(0), QString("Anna"));
        QCOMPARE(static_cast<TBkTreeNode*>(identities->child(0))->IdentityId, std::string("{A}"));
        QCOMPARE(identities->child(1)->text(0), QString(""));
        QCOMPARE(static_cast<TBkTreeNode*>(identities->child(1))->IdentityId, std::string("{B}"));
        CompareChildren(identities->child(0), IdentityItems("{A}"));
        CompareChildren(identities->child(1), IdentityItems("{B}"));
        QVERIFY(ShowsPicture(identities, 180));
        QVERIFY(ShowsPicture(identities->child(0), 182));
        QVERIFY(ShowsPicture(identities->child(1), 182));
        QVERIFY(ShowsPicture(wizard.Tree->topLevelItem(1), 187));
        QCOMPARE(wizard.Tree->topLevelItem(1)->text(0), QString("Common"));
        CompareChildren(wizard.Tree->topLevelItem(1), kCommonItems);

        // Nodes of all levels count: 2 groups, 2 identities, 2 times 6 identity items and 3 common
        // items make 19.
        QCOMPARE(wizard.Tree->NodeCount(), 2 + 2 + 12 + 3);
        for (int index = 0; index < wizard.Tree->NodeCount(); ++index) {
            QVERIFY(wizard.Tree->Checked(index));
            QTreeWidgetItem* node = wizard.Tree->NodeFromIndex(index);
            // Only nodes with children have to be expanded; for a leaf the first half already
            // settles it.
            QVERIFY(node->childCount() == 0 || node->isExpanded());
        }
        QCOMPARE(wizard.Tree->currentItem(), identities);
        QCOMPARE(QApplication::focusWidget(), wizard.Tree);
        QVERIFY(wizard.BP->OkButton->isEnabled());
        QCOMPARE(wizard.Tree->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(wizard.PopupMenu->actions(), QList<QAction*>({wizard.CheckAllAction, wizard.UncheckAllAction}));
    }

    void withoutIdentitiesOnlyTheCommonItemsAreOffered() {
        testsupport::HandMadePrefix prefix("");
        TBackupWiz wizard(nullptr);
        wizard.show();
        // The Identities group is left out altogether instead of being shown without children, so
        // Common moves up to position 0.
        QCOMPARE(wizard.Tree->topLevelItemCount(), 1);
        QCOMPARE(wizard.Tree->topLevelItem(0)->text(0), QString("Common"));
        CompareChildren(wizard.Tree->topLevelItem(0), kCommonItems);
        QVERIFY(wizard.BP->OkButton->isEnabled());
    }

    // The rule followed here: OK is enabled while at least one item is checked and each node above
    // it is checked too.
    void okIsEnabledExactlyWhileSomeItemWouldBeStaged() {
        testsupport::HandMadePrefix prefix(kTwoIdentities);
        TBackupWiz wizard(nullptr);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowActive(&wizard));

        // A group unchecked excludes its branch, whatever is checked below it.
        Toggle(wizard, "Identities");
        // Common is still checked with its items, so something remains to be staged.
        QVERIFY(wizard.BP->OkButton->isEnabled());
        Toggle(wizard, "Common");
        QVERIFY(!wizard.BP->OkButton->isEnabled());
        // Favorites keeps its own check although its group is off. This shows that OK looks at the
        // whole path and not at the item alone.
        QVERIFY(wizard.Tree->Checked(Node(wizard, "Common/Favorites")));

        // F5 checks all nodes, which also undoes the two groups unchecked above; F6 clears them
        // all.
        PressInFocus(Qt::Key_F5);
        QVERIFY(wizard.BP->OkButton->isEnabled());
        PressInFocus(Qt::Key_F6);
        QVERIFY(!wizard.BP->OkButton->isEnabled());
        for (int index = 0; index < wizard.Tree->NodeCount(); ++index)
            QVERIFY(!wizard.Tree->Checked(index));

        // Checked from the bottom up: Messages alone is not enough, nor is Messages with Anna.
        // Only when Identities is checked as well is the path complete and OK enabled.
        Toggle(wizard, "Identities/Anna/Messages");
        QVERIFY(!wizard.BP->OkButton->isEnabled());
        Toggle(wizard, "Identities/Anna");
        QVERIFY(!wizard.BP->OkButton->isEnabled());
        Toggle(wizard, "Identities");
        QVERIFY(wizard.BP->OkButton->isEnabled());
        // Checking Anna did not check the items below it, so Messages is the only item that would
        // be staged.
        QVERIFY(!wizard.Tree->Checked(Node(wizard, "Identities/Anna/Accounts")));

        // A checked group without checked items stages nothing.
        Toggle(wizard, "Identities/Anna/Messages");
        QVERIFY(!wizard.BP->OkButton->isEnabled());
        // Common is now checked, but its items are still unchecked from F6; checking Address Book
        // completes a path.
        Toggle(wizard, "Common");
        QVERIFY(!wizard.BP->OkButton->isEnabled());
        Toggle(wizard, "Common/Address Book");
        QVERIFY(wizard.BP->OkButton->isEnabled());
    }

    void captionShowsTheMomentTheArchiveIsNamedAfter() {
        testsupport::HandMadePrefix prefix("");
        TBackupWiz wizard(nullptr);
        wizard.show();
        const QDateTime named = catalog::BackupFileNameToDateTime(wizard.ArchiveName);
        // The name is turned into a time and back again, and must come out unchanged, so the name
        // holds the whole moment it was made from.
        QCOMPARE(QString::fromStdString(wizard.ArchiveName),
                 QString::fromStdString(catalog::MakeBackupFileName(named)));
        QVERIFY(wizard.windowTitle().startsWith("Making backup file from ["));
        QVERIFY(wizard.windowTitle().endsWith("]"));
        // Groups 2 and 3 are minute and second and must equal those in the name. Group 1, the
        // hour, only has to be there, with one digit or more.
        const QRegularExpressionMatch time = QRegularExpression("(\\d+):(\\d\\d):(\\d\\d)").match(wizard.windowTitle());
        QVERIFY(time.hasMatch());
        QCOMPARE(time.captured(2).toInt(), named.time().minute());
        QCOMPARE(time.captured(3).toInt(), named.time().second());
    }

    void enterConfirmsTheWizardAndTheWarning() {
        testsupport::HandMadePrefix prefix(kTwoIdentities);
        TBackupWiz wizard(nullptr);
        // Shows that the inner step ran. If no warning came up, the checks inside that step would
        // be skipped without failing.
        bool warned = false;
        WhenModal([&](QWidget* shown) {
            QCOMPARE(shown, &wizard);
            // The step for the warning is queued before Return is pressed, because that key press
            // opens the warning and does not come back until it is closed.
            WhenModal([&](QWidget* warning) {
                warned = true;
                QVERIFY(warning != &wizard);
                PressInFocus(Qt::Key_Return);
            });
            PressInFocus(Qt::Key_Return);
        });
        QCOMPARE(wizard.exec(), platform::mrOk);
        QVERIFY(warned);
        QVERIFY(!wizard.ArchiveName.empty());
        QCOMPARE(wizard.Tree->topLevelItemCount(), 2);
    }

    void aWarningClosedOtherwiseKeepsTheWizardOpen() {
        testsupport::HandMadePrefix prefix(kTwoIdentities);
        TBackupWiz wizard(nullptr);
        bool stillOpen = false;
        WhenModal([&](QWidget*) {
            WhenModal([&](QWidget* warning) {
                QVERIFY(warning->close());
                // Taken right after the warning closes: the wizard must be visible and be the
                // active modal window again.
                stillOpen = wizard.isVisible() && QApplication::activeModalWidget() == &wizard;
                // Ends the wizard; otherwise exec() below would not return.
                QTest::keyClick(&wizard, Qt::Key_Escape);
            });
            QTest::mouseClick(wizard.BP->OkButton, Qt::LeftButton);
        });
        QCOMPARE(wizard.exec(), platform::mrCancel);
        // The cancel result alone could also come from a wizard that closed together with its
        // warning, so the state noted in between is checked.
        QVERIFY(stillOpen);
    }

    void helpOpensTheWizardsTopic() {
        testsupport::HandMadePrefix prefix("");
        TBackupWiz wizard(nullptr);
        wizard.show();
        QTest::mouseClick(wizard.BP->HelpButton, Qt::LeftButton);
        // The scripted interaction records the topic number. Exactly one request is expected, and
        // asking for help leaves the wizard open.
        QCOMPARE(interaction.helpTopics, std::vector<int>({7}));
        QVERIFY(wizard.isVisible());
    }

    void bottomPanelIsLaidOutFromTheRight() {
        testsupport::HandMadePrefix prefix("");
        TBackupWiz wizard(nullptr);
        wizard.resize(600, 400);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // The space above OK serves as the measure for all the gaps. right() is x plus width minus
        // 1, hence the + 1 below. With a panel 600 wide, a gap of 8 and buttons 75 wide, Help
        // starts at 517, its right() is 591, and 591 + 1 + 8 is 600.
        const int gap = wizard.BP->OkButton->y();
        QCOMPARE(wizard.BP->HelpButton->geometry().right() + 1 + gap, wizard.BP->width());
        QCOMPARE(wizard.BP->CancelButton->geometry().right() + 1 + gap, wizard.BP->HelpButton->x());
        QCOMPARE(wizard.BP->OkButton->geometry().right() + 1 + gap, wizard.BP->CancelButton->x());
        QCOMPARE(wizard.BP->BottomImage->x(), wizard.BP->BottomImage->y());
        QVERIFY(wizard.BP->InfoLabel->geometry().right() < wizard.BP->OkButton->x() - gap);
        QVERIFY(wizard.BP->InfoLabel->x() > wizard.BP->BottomImage->geometry().right());
    }

    // Each file item shows what it would save, and the total follows the
    // ticks: an item under an unticked node is neither saved nor counted.
    void sizesAreShownBesideTheItemsAndTheTickedTotalFollowsTheTicks() {
        testsupport::HandMadePrefix prefix(std::string(kTwoIdentities) + kShellFolders);
        testsupport::WriteFile(prefix.DriveC() / "store" / "a" / "Inbox.dbx", std::string(3000, 'i'));
        testsupport::WriteFile(prefix.DriveC() / "store" / "b" / "Inbox.dbx", std::string(500, 'i'));
        // One thousand files of 100 bytes make 100000 bytes. They lie in a subfolder, so the count
        // has to go down into folders to find them.
        for (int file = 0; file < 1000; ++file)
            testsupport::WriteFile(prefix.DriveC() / "Documents" / "Letters" / (std::to_string(file) + ".txt"),
                                   std::string(100, 'd'));
        testsupport::WriteFile(prefix.DriveC() / "Favorites" / "home.url", std::string(20, 'f'));

        TBackupWiz wizard(nullptr);
        // The spy is connected before show(), so the signal cannot be missed however soon the
        // count ends.
        QSignalSpy counted(&wizard, &TBackupWiz::SizesCounted);
        wizard.show();
        QVERIFY(wizard.Counting());
        QVERIFY(wizard.SizeLabel->text().startsWith(QString::fromUtf8("Counting… ")));
        QVERIFY(counted.wait());
        QVERIFY(!wizard.Counting());

        const auto sizeOf = [&](const QString& path) { return Node(wizard, path)->text(1); };
        QCOMPARE(sizeOf("Identities/Anna/Messages"), QString::fromStdString(backup::ByteCountText(3000)));
        QCOMPARE(sizeOf("Identities//Messages"), QString::fromStdString(backup::ByteCountText(500)));
        QCOMPARE(sizeOf("Common/My Documents"), QString::fromStdString(backup::ByteCountText(100000)));
        QCOMPARE(sizeOf("Common/Favorites"), QString::fromStdString(backup::ByteCountText(20)));
        // No file is made for the address book, so its size reads as zero, while Accounts shows no
        // text in the size column at all.
        QCOMPARE(sizeOf("Common/Address Book"), QString::fromStdString(backup::ByteCountText(0)));
        QCOMPARE(sizeOf("Identities/Anna/Accounts"), QString());

        // Builds the expected label. QLocale may put a separator into the number of files, as in
        // 1,003.
        const auto total = [](std::uint64_t bytes, int files) {
            return QString("Ticked to be saved: %1 in %2 files")
                .arg(QString::fromStdString(backup::ByteCountText(bytes)), QLocale().toString(files));
        };
        // The files are 1 in each of the two stores, 1000 documents and 1 favorite, 1003 in all,
        // with 103520 bytes.
        QCOMPARE(wizard.SizeLabel->text(), total(3000 + 500 + 100000 + 20, 1003));
        Toggle(wizard, "Common/My Documents");
        QCOMPARE(wizard.SizeLabel->text(), total(3000 + 500 + 20, 3));
        // Unticking Anna removes the 3000 bytes of her messages, though Messages itself stays
        // ticked. Unticking Identities next removes the other store's 500 as well.
        Toggle(wizard, "Identities/Anna");
        QCOMPARE(wizard.SizeLabel->text(), total(500 + 20, 2));
        Toggle(wizard, "Identities");
        QCOMPARE(wizard.SizeLabel->text(), total(20, 1));
        PressInFocus(Qt::Key_F5);
        QCOMPARE(wizard.SizeLabel->text(), total(3000 + 500 + 100000 + 20, 1003));
        PressInFocus(Qt::Key_F6);
        QCOMPARE(wizard.SizeLabel->text(), total(0, 0));
    }

    // Closing the window stops the count and waits for it: nothing of it
    // outlives the window.
    void closingTheWindowStopsTheCount() {
        testsupport::HandMadePrefix prefix(std::string(kTwoIdentities) + kShellFolders);
        // Gives the count work that has to outlast the steps up to the Counting() check below.
        for (int file = 0; file < 3000; ++file)
            testsupport::WriteFile(prefix.DriveC() / "Documents" / std::to_string(file), "d");
        // Held by pointer so that the window can be destroyed in the middle of the test, before
        // the events left over are processed.
        auto wizard = std::make_unique<TBackupWiz>(nullptr);
        QSignalSpy counted(wizard.get(), &TBackupWiz::SizesCounted);
        wizard->show();
        QVERIFY(wizard->Counting());
        QTest::keyClick(wizard.get(), Qt::Key_Escape);
        QVERIFY(!wizard->Counting());
        QCOMPARE(wizard->result(), int(platform::mrCancel));
        wizard.reset();
        // Lets anything the count left in the event queue run now that the window is gone. The spy
        // must still be at zero: a stopped count does not announce itself as finished.
        QCoreApplication::processEvents();
        QCOMPARE(counted.count(), 0);
    }

private:
    // A member and not a local, so the pointer handed over in init() stays valid for the whole
    // test.
    ScriptedInteraction interaction;
};

// The moc output is included below because the Q_OBJECT class is declared in this source and not
// in a header.
QTEST_MAIN(BackupWizTest)
#include "backup_wiz_test.moc"

/*
 * Checks a tree widget whose nodes each carry a check of their own, independent of parent and
 * children. Most tests start from a TreeWindow with five nodes and compare the vector from
 * Checks(), whose positions stand for top, a, a1, b and other. Checks are changed by call, by
 * mouse and by keyboard, and all three must behave alike. Clicks are aimed by asking the style
 * where the box lies, so the tree has to be shown and expanded first.
 */
#include "platform/forms/check_tree_view.h"

#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

using platform::TCheckTreeView;

namespace {

// Where the tree draws a node's box, worked out as its item delegate does.
QPoint BoxCentre(TCheckTreeView& tree, QTreeWidgetItem* node) {
    QStyleOptionViewItem option;
    option.initFrom(tree.viewport());
    option.rect = tree.visualItemRect(node);
    // The style makes room only for the parts named here. The box is named even if the tree has
    // its boxes turned off, so the result is then the place where a box would be.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = node->text(0);
    option.widget = &tree;
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree).center();
}

void ClickBox(TCheckTreeView& tree, QTreeWidgetItem* node) {
    // Item views take mouse events on the viewport, and visualItemRect() gives viewport
    // coordinates, so the point needs no conversion.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, BoxCentre(tree, node));
}

// The checks in node index order, so one comparison covers the node that should change and all
// those that should not.
QVector<bool> Checks(const TCheckTreeView& tree) {
    QVector<bool> checks;
    for (int index = 0; index < tree.NodeCount(); ++index)
        checks.append(tree.Checked(index));
    return checks;
}

// A window holding a tree of "top" with "a" (holding "a1") and "b", then "other".
struct TreeWindow {
    // Declared before tree, whose initializer needs it as the parent. The window owns the tree and
    // the tree its nodes, so nothing is deleted by hand.
    QWidget window;
    TCheckTreeView* tree = new TCheckTreeView(&window);
    QTreeWidgetItem* top;
    QTreeWidgetItem* a;
    QTreeWidgetItem* a1;
    QTreeWidgetItem* b;
    QTreeWidgetItem* other;

    TreeWindow() {
        (new QVBoxLayout(&window))->addWidget(tree);
        // Turned on before the nodes are made, so they start with an unchecked box; without boxes
        // a node with no check would read as checked.
        tree->SetCheckBoxes(true);
        top = new QTreeWidgetItem(tree, {"top"});
        a = new QTreeWidgetItem(top, {"a"});
        a1 = new QTreeWidgetItem(a, {"a1"});
        b = new QTreeWidgetItem(top, {"b"});
        other = new QTreeWidgetItem(tree, {"other"});
        // Done after the last node is added. A node in a collapsed branch has an empty visual
        // rectangle and could not be clicked or grabbed.
        tree->expandAll();
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

}  // namespace

class CheckTreeViewTest : public QObject {
    Q_OBJECT

private slots:
    void nodesAreCountedTopToBottomCollapsedBranchesIncluded() {
        TreeWindow shown;
        // Collapsing hides all but top and other, yet the numbering still covers the five nodes,
        // each parent before its children.
        shown.tree->collapseAll();
        const std::vector<QTreeWidgetItem*> order{shown.top, shown.a, shown.a1, shown.b, shown.other};
        QCOMPARE(shown.tree->NodeCount(), 5);
        for (int index = 0; index < 5; ++index)
            QCOMPARE(shown.tree->NodeFromIndex(index), order[static_cast<std::size_t>(index)]);
        // With five nodes the valid indexes are 0 to 4; one step outside at either end gives
        // nullptr.
        QCOMPARE(shown.tree->NodeFromIndex(5), nullptr);
        QCOMPARE(shown.tree->NodeFromIndex(-1), nullptr);
    }

    void nodesAddedToATreeWithBoxesStartUnchecked() {
        TreeWindow shown;
        QCOMPARE(Checks(*shown.tree), QVector<bool>(5, false));
        // A branch built apart and then hung into the tree gets boxes all
        // through; a node's first box is no change anyone is told of, since
        // it is given while the node is still being made.
        QSignalSpy changes(shown.tree, &QTreeWidget::itemChanged);
        auto* branch = new QTreeWidgetItem(QStringList{"branch"});
        new QTreeWidgetItem(branch, {"leaf"});
        shown.tree->addTopLevelItem(branch);
        new QTreeWidgetItem(shown.tree, {"made in place"});
        QCOMPARE(branch->checkState(0), Qt::Unchecked);
        QCOMPARE(branch->child(0)->checkState(0), Qt::Unchecked);
        // Position 3 follows top, other and branch, so this is the node made in place.
        QCOMPARE(shown.tree->topLevelItem(3)->checkState(0), Qt::Unchecked);
        QCOMPARE(changes.count(), 0);
    }

    // Supplies the rows for the test below, which runs once for each way of changing a check.
    void aCheckChangesItsOwnNodeOnly_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("SetChecked") << 0;
        QTest::newRow("click on the box") << 1;
        QTest::newRow("Space on the focused node") << 2;
    }

    void aCheckChangesItsOwnNodeOnly() {
        QFETCH(int, how);
        TreeWindow shown;
        TCheckTreeView& tree = *shown.tree;
        // Checks all nodes but index 1, which is a. Its parent and its child are both checked, so
        // a change spreading up or down would show.
        for (int index = 0; index < tree.NodeCount(); ++index)
            tree.SetChecked(index, index != 1);
        const auto toggleA = [&] {
            if (how == 0)
                tree.SetChecked(shown.a, !tree.Checked(shown.a));
            else if (how == 1)
                ClickBox(tree, shown.a);
            else {
                // The key works on the current node, so a gets focus and becomes current first.
                tree.setFocus();
                tree.setCurrentItem(shown.a);
                QTest::keyClick(&tree, Qt::Key_Space);
            }
        };
        toggleA();
        QCOMPARE(Checks(tree), QVector<bool>({true, true, true, true, true}));
        toggleA();
        QCOMPARE(Checks(tree), QVector<bool>({true, false, true, true, true}));

        tree.SetChecked(shown.top, false);
        // Only index 0 changes: a was unchecked already by the second toggle, and a1, b and other
        // keep their checks.
        QCOMPARE(Checks(tree), QVector<bool>({false, false, true, true, true}));
    }

    // What a wizard will use is what is seen: below an unchecked node the
    // nodes are drawn disabled, and still keep and change their own checks.
    void nodesBelowAnUncheckedNodeAreDrawnDisabled() {
        TreeWindow shown;
        TCheckTreeView& tree = *shown.tree;
        QPalette palette = tree.palette();
        // Gives disabled text red and other text blue, so the state can be read from the pixels.
        // The inactive colour is set too, as the window need not be the active one.
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 0, 0));
        palette.setColor(QPalette::Active, QPalette::Text, QColor(0, 0, 255));
        palette.setColor(QPalette::Inactive, QPalette::Text, QColor(0, 0, 255));
        tree.setPalette(palette);
        for (int index = 0; index < tree.NodeCount(); ++index)
            tree.SetChecked(index, true);
        // A current row is normally selected too and would be drawn in the highlight colours
        // instead of these.
        tree.setCurrentItem(nullptr);

        const auto drawnDisabled = [&tree](QTreeWidgetItem* node) {
            const QImage row = tree.viewport()->grab(tree.visualItemRect(node)).toImage();
            bool red = false;
            // Looks for a pixel whose red exceeds its blue by more than 80. Pure red passes with
            // 255 against 0, and so does a half blended edge with 255 against 128. White fails
            // with 255 against 255, and so does blue text.
            for (int y = 0; y < row.height() && !red; ++y)
                for (int x = 0; x < row.width() && !red; ++x)
                    red = row.pixelColor(x, y).red() > row.pixelColor(x, y).blue() + 80;
            return red;
        };
        const QList<QTreeWidgetItem*> nodes{shown.top, shown.a, shown.a1, shown.b, shown.other};
        // Each node as drawn (its text in the disabled colour, or in part:
        // the edges of a letter are blended), and as the rule says.
        const auto drawn = [&] {
            QVector<bool> disabled;
            for (QTreeWidgetItem* node : nodes)
                disabled.append(drawnDisabled(node));
            return disabled;
        };
        // The same list as the tree's own rule gives it, so that drawing and rule are compared
        // with the same expectation.
        const auto ruled = [&] {
            QVector<bool> disabled;
            for (QTreeWidgetItem* node : nodes)
                disabled.append(tree.UnderUncheckedNode(node));
            return disabled;
        };
        const QVector<bool> none{false, false, false, false, false};
        QCOMPARE(drawn(), none);
        QCOMPARE(ruled(), none);

        // Only a1 lies below a. The unchecked node itself is not drawn disabled.
        tree.SetChecked(shown.a, false);
        QCOMPARE(drawn(), QVector<bool>({false, false, true, false, false}));
        QCOMPARE(ruled(), QVector<bool>({false, false, true, false, false}));

        // Unchecking top reaches the whole branch, a1 included, while top itself and other stay as
        // they were.
        ClickBox(tree, shown.top);
        QCOMPARE(drawn(), QVector<bool>({false, true, true, true, false}));
        QCOMPARE(ruled(), QVector<bool>({false, true, true, true, false}));
        // A disabled node still takes a click on its box, for when the node
        // above is checked again.
        ClickBox(tree, shown.b);
        QVERIFY(!tree.Checked(shown.b));

        tree.SetChecked(shown.top, true);
        // With top checked again only a1 is still below an unchecked node. b is unchecked since
        // the click above, but that does not disable b itself.
        QCOMPARE(drawn(), QVector<bool>({false, false, true, false, false}));
        // With the boxes hidden the rule no longer applies, though a and b are still unchecked.
        tree.SetCheckBoxes(false);
        QCOMPARE(ruled(), none);
        QCOMPARE(drawn(), none);
    }

    void aClickBesideTheBoxChangesNothing() {
        TreeWindow shown;
        const QRect row = shown.tree->visualItemRect(shown.b);
        // Two pixels in from the right end of the row, far from the box. A double click is tried
        // too, as it reaches the widget as an event of its own.
        QTest::mouseClick(shown.tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
        QTest::mouseDClick(shown.tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
        QCOMPARE(Checks(*shown.tree), QVector<bool>(5, false));
    }

    void checksSurviveANewWindowAndBoxesHiddenAndShownAgain() {
        TreeWindow shown;
        TCheckTreeView& tree = *shown.tree;
        const QVector<bool> pattern{true, false, true, false, true};
        for (int index = 0; index < 5; ++index)
            tree.SetChecked(index, pattern[index]);

        // Forces the native window to be created before the tree moves, so the checks have to
        // survive the change to another one.
        tree.winId();
        // Declared after shown, so it is destroyed first and takes the tree with it, as the tree
        // is its child by then.
        QWidget otherWindow;
        (new QVBoxLayout(&otherWindow))->addWidget(&tree);
        otherWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&otherWindow));
        QCOMPARE(Checks(tree), pattern);

        // Hiding the boxes must not drop the checks: the same pattern has to be back when they are
        // shown again.
        tree.SetCheckBoxes(false);
        QVERIFY(!tree.CheckBoxes());
        tree.SetCheckBoxes(true);
        QCOMPARE(Checks(tree), pattern);
    }

    void withoutBoxesNothingIsShownOrToggledAndUnsetNodesReadChecked() {
        QWidget window;
        auto* tree = new TCheckTreeView(&window);
        (new QVBoxLayout(&window))->addWidget(tree);
        QVERIFY(!tree->CheckBoxes());
        auto* plain = new QTreeWidgetItem(tree, {"plain"});
        auto* set = new QTreeWidgetItem(tree, {"set"});
        tree->SetChecked(set, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A node that was never given a check reads as checked while the boxes are off. SetChecked
        // still stores a value then, which is why set reads unchecked.
        QVERIFY(tree->Checked(plain));
        QVERIFY(!tree->Checked(set));

        // Aims at the place where the box would be. Neither this click nor Space may change
        // anything while there are no boxes.
        ClickBox(*tree, set);
        tree->setCurrentItem(set);
        QTest::keyClick(tree, Qt::Key_Space);
        QVERIFY(!tree->Checked(set));

        // Turned on for a tree that has nodes already: the nodes without a
        // check show an unchecked box, the others keep theirs.
        tree->SetChecked(set, true);
        tree->SetCheckBoxes(true);
        // The reading of plain flips here: checked while it had no check of its own, unchecked
        // once it has a box.
        QVERIFY(!tree->Checked(plain));
        QVERIFY(tree->Checked(set));
        ClickBox(*tree, plain);
        QVERIFY(tree->Checked(plain));
    }

    void stateEventsComeBeforeAndAfterAndCanRefuse() {
        TreeWindow shown;
        TCheckTreeView& tree = *shown.tree;
        QStringList heard;
        // Captured by reference, so changing it later turns the same handler from allowing to
        // refusing.
        bool allow = true;
        tree.OnStateChanging = [&](TCheckTreeView* sender, QTreeWidgetItem* node, bool& allowed) {
            QCOMPARE(sender, &tree);
            // Reads the check inside the event: the first event must still see the old state and
            // the second the new one.
            heard.append("changing " + node->text(0) + (tree.Checked(node) ? " checked" : " unchecked"));
            allowed = allow;
        };
        tree.OnStateChange = [&](TCheckTreeView* sender, QTreeWidgetItem* node) {
            QCOMPARE(sender, &tree);
            heard.append("changed " + node->text(0) + (tree.Checked(node) ? " checked" : " unchecked"));
        };

        ClickBox(tree, shown.b);
        tree.SetChecked(shown.a1, true);
        QCOMPARE(heard, QStringList({"changing b unchecked", "changed b checked", "changing a1 unchecked",
                                     "changed a1 checked"}));

        heard.clear();
        allow = false;
        ClickBox(tree, shown.b);
        tree.SetChecked(shown.a1, false);
        tree.setCurrentItem(shown.other);
        QTest::keyClick(&tree, Qt::Key_Space);
        // Refused changes are announced by the first event only. No "changed" entry follows,
        // whether the change came by click, call or key.
        QCOMPARE(heard, QStringList({"changing b checked", "changing a1 checked", "changing other unchecked"}));
        // a1 and b, at positions 2 and 3, keep the checks from the first round, and other stays
        // unchecked.
        QCOMPARE(Checks(tree), QVector<bool>({false, false, true, true, false}));
    }
};

QTEST_MAIN(CheckTreeViewTest)
#include "check_tree_view_test.moc"

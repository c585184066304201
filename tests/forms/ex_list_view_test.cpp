/*
 * Drives a TExListView with real key presses, mouse clicks and direct calls, then compares the
 * flips it reported with the ones expected. CheckList puts a list on the screen and turns each
 * OnItemCheck into a line of text, so a test can check the number, order and outcome of flips in
 * one comparison. Tests that need some lines checked beforehand clear the reports after that
 * setup.
 */
#include "restore/forms/ex_list_view.h"

#include <QStyle>
#include <QtTest>

#include <vector>

namespace {

// A shown list of lines with check boxes that records every OnItemCheck.
struct CheckList {
    restore::TExListView list;
    std::vector<QString> reports;

    explicit CheckList(int lines, bool checkBoxes = true) {
        list.SetCheckBoxes(checkBoxes);
        // Connected before any line is added, so a report caused by merely adding lines would show
        // up in the tests.
        list.OnItemCheck = [this](restore::TExListView* sender, QListWidgetItem* item) {
            QCOMPARE(sender, &list);
            // The state is asked of the list during the callback, so "on" also proves that the
            // list had already taken in the flip when it reported it.
            reports.push_back(item->text() + (sender->Checked(item) ? " on" : " off"));
        };
        // An item constructed with the list as its parent appends itself and is owned by the list.
        for (int line = 0; line < lines; ++line)
            new QListWidgetItem(QStringLiteral("line %1").arg(line), &list);
        // Tests rely on this size: two lines leave the bottom empty, and thirty do not fit.
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
    }

    QListWidgetItem* Line(int row) { return list.item(row); }

    // The middle of the check box, in viewport coordinates, worked out from the style's metrics.
    // With a focus margin of 2 and a box 16 wide, x is 2 + 1 + 8 = 11 pixels from the line's left
    // edge.
    QPoint CheckBoxOf(int row) {
        const QRect line = list.visualItemRect(Line(row));
        const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
        const int box = list.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &list);
        return {line.left() + margin + box / 2, line.center().y()};
    }

    // Sent to the viewport, which is the widget that receives mouse events in an item view.
    void ClickCheckBox(int row) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CheckBoxOf(row)); }

    void SpaceOn(int row) {
        list.setCurrentRow(row);
        QTest::keyClick(&list, Qt::Key_Space);
    }
};

}  // namespace

class ExListViewTest : public QObject {
    Q_OBJECT

private slots:
    void checkingALineRightAfterAddingItReportsOnce() {
        CheckList lines(0);
        auto* added = new QListWidgetItem(QStringLiteral("new"), &lines.list);
        QVERIFY(!lines.list.Checked(added));
        lines.list.SetChecked(added, true);
        QCOMPARE(lines.reports, std::vector<QString>{"new on"});
    }

    void eachFlipByKeyOrClickIsReportedWithTheMemoryFollowing() {
        CheckList lines(3);
        lines.SpaceOn(1);
        lines.SpaceOn(1);
        lines.ClickCheckBox(2);
        lines.ClickCheckBox(2);
        lines.ClickCheckBox(2);
        QCOMPARE(lines.reports,
                 (std::vector<QString>{"line 1 on", "line 1 off", "line 2 on", "line 2 off", "line 2 on"}));
        QVERIFY(lines.list.Checked(lines.Line(2)));
    }

    void selectionFocusAndTextChangesAreNoFlips() {
        CheckList lines(4);
        for (int row = 0; row < 4; ++row)
            lines.list.SetChecked(lines.Line(row), row % 2 == 0);
        lines.reports.clear();
        lines.list.setCurrentRow(0);
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(&lines.list, Qt::Key_Down);
        // The centre of the line lies on its text, away from the check box.
        QTest::mouseClick(lines.list.viewport(), Qt::LeftButton, {}, lines.list.visualItemRect(lines.Line(0)).center());
        lines.Line(2)->setText(QStringLiteral("renamed"));
        QCOMPARE(lines.reports, std::vector<QString>{});
        QVERIFY(lines.Line(0)->isSelected());
    }

    void withoutCheckBoxesNothingIsReported() {
        CheckList lines(2, false);
        lines.SpaceOn(0);
        // Set on the item directly, past the list's own methods, and still not reported.
        lines.Line(1)->setCheckState(Qt::Checked);
        // Qt makes list items checkable by default, so the list has to take this flag away.
        QVERIFY(!(lines.Line(0)->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(lines.reports, std::vector<QString>{});
    }

    void afterClearOrDeleteNewLinesStartUnchecked() {
        CheckList lines(2);
        lines.list.SetChecked(lines.Line(0), true);
        lines.list.SetChecked(lines.Line(1), true);
        // takeItem hands the item over to the caller, who must delete it; clear then deletes the
        // one that is left. A new item may land at the address of a deleted one, so a mark left
        // behind would swallow the report expected below.
        delete lines.list.takeItem(1);
        lines.list.clear();
        lines.reports.clear();
        auto* fresh = new QListWidgetItem(QStringLiteral("fresh"), &lines.list);
        lines.list.SetChecked(fresh, true);
        QCOMPARE(lines.reports, std::vector<QString>{"fresh on"});
    }

    void selectOnCheckMovesTheSelectionToTheFlippedLine() {
        CheckList lines(30);
        lines.list.SelectOnCheck = true;
        lines.list.setCurrentRow(0);
        lines.list.SetChecked(lines.Line(29), true);
        QCOMPARE(lines.list.currentRow(), 29);
        QVERIFY(lines.Line(29)->isSelected());
        QVERIFY(lines.list.viewport()->rect().intersects(lines.list.visualItemRect(lines.Line(29))));
    }

    void keepSelectedSelectsTheFocusedLineAgainAfterAClickOnEmptySpace() {
        const QPoint emptySpace(100, 190);
        // The pass with false shows Qt's own behaviour: the click clears the selection.
        for (const bool keep : {false, true}) {
            CheckList lines(2);
            lines.list.KeepSelected = keep;
            lines.list.setCurrentRow(1);
            QTest::mouseClick(lines.list.viewport(), Qt::LeftButton, {}, emptySpace);
            QCOMPARE(lines.Line(1)->isSelected(), keep);
        }
    }

    void doubleClickFlipsTheSelectedLineOnlyWhenAsked() {
        for (const bool flip : {false, true}) {
            CheckList lines(2);
            lines.list.DblClickToCheck = flip;
            const QPoint text = lines.list.visualItemRect(lines.Line(1)).center();
            // Selects the line first without flipping it, so the double click alone accounts for
            // the single report.
            QTest::mouseClick(lines.list.viewport(), Qt::LeftButton, {}, text);
            QTest::mouseDClick(lines.list.viewport(), Qt::LeftButton, {}, text);
            QCOMPARE(lines.list.Checked(lines.Line(1)), flip);
            QCOMPARE(lines.reports.size(), flip ? 1u : 0u);
        }
    }

    void onShowComesWhenTheWindowIsMadeNotOnEveryShow() {
        // Declared before the list so that it is destroyed after it; otherwise the parent would
        // delete a child that lives on the stack.
        QWidget otherParent;
        restore::TExListView list;
        int shown = 0;
        list.OnShow = [&shown](restore::TExListView*) { ++shown; };
        list.show();
        list.hide();
        list.show();
        QCOMPARE(shown, 1);
        // A new parent hides the list and makes it need a new window, hence the second call of
        // OnShow. Hiding and showing it before kept the old window and added none.
        list.setParent(&otherParent);
        otherParent.show();
        list.show();
        QCOMPARE(shown, 2);
    }
};

QTEST_MAIN(ExListViewTest)
#include "ex_list_view_test.moc"

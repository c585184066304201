/*
 * Runs the restore progress window on its own, with hand-built component trees and staged files in
 * place of an archive, wizard or main window. A data object lays out old folders and saved files
 * in a temporary prefix, a helper runs the window as a modal dialog, and the tests compare its
 * result code and the folders before and after. The outcomes are told apart by code: mrOk for
 * success, mrNo for nothing to restore, mrCancel for a failed item and mrAbort for a cancel by the
 * user. The data object must outlive the window, because the trees point into it.
 */
#include "restore/forms/restore_form.h"

#include "catalog/backup_folder.h"
#include "platform/user_interaction.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using restore::MappingLine;
using restore::RestoreNode;
using restore::TMyItem;
using testsupport::ReadTree;
using testsupport::WriteFile;

// These two values decide where restored files go, and Documents() and Favorites() below must name
// the same folders.
const char kUserHive[] = R"([Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\users\\me\\Favorites"
"Personal"="C:\\users\\me\\Documents"
)";

// A prefix with an old My Documents and Favorites, and a staging folder
// holding a saved My Documents of many files and a saved Favorites.
class Restorable {
public:
    Restorable() {
        WriteFile(Documents() / "old.txt", "old");
        WriteFile(Documents() / "Old Folder" / "inside.txt", "old inside");
        WriteFile(Favorites() / "old.url", "old link");
        fs::create_directories(Staging());
        catalog::SetBackupRoot("");
    }

    fs::path Documents() const { return prefix_.DriveC() / "users" / "me" / "Documents"; }
    fs::path Favorites() const { return prefix_.DriveC() / "users" / "me" / "Favorites"; }
    fs::path Staging() const { return prefix_.DriveC() / "staging"; }

    // Builds one leading "#.doc" item, which has no staged file, and then one item per file. For 3
    // files that gives 4 items, with 0.doc returning as "saved 0.txt" and so on.
    RestoreNode SavedDocuments(int files) {
        RestoreNode node{true, catalog::ComponentKind::MyDocuments, "", ".doc", {Item("#.doc", "", "16")}, {}};
        for (int i = 0; i < files; ++i) {
            const std::string staged = std::to_string(i) + ".doc";
            WriteFile(Staging() / staged, "saved " + std::to_string(i));
            node.Items.push_back(Item(staged, "saved " + std::to_string(i) + ".txt", "32"));
        }
        return node;
    }
    RestoreNode SavedFavorites() {
        WriteFile(Staging() / "0.fav", "saved link");
        return RestoreNode{true,
                           catalog::ComponentKind::Favorites,
                           "",
                           ".fav",
                           {Item("#.fav", "", "16"), Item("0.fav", "saved.url", "32")},
                           {}};
    }
    // A file whose name no file system takes: the component fails.
    RestoreNode UnwritableDocuments() {
        // Item 0.doc can be written and 9.doc cannot, so the component fails partway and its
        // undoing can be checked. The staged 9.doc does exist; the failure comes from its
        // 300-character target name, beyond the usual limit of 255.
        RestoreNode node = SavedDocuments(1);
        WriteFile(Staging() / "9.doc", "saved");
        node.Items.push_back(Item("9.doc", std::string(300, 'n'), "32"));
        return node;
    }
    // A parent that has no items of its own; its check mark governs the children.
    static RestoreNode Common(std::vector<RestoreNode> children, bool checked = true) {
        return RestoreNode{checked, {}, "", "", {}, std::move(children)};
    }

private:
    // Nodes keep plain pointers to the items, and a deque does not move its elements when it grows
    // at the end. A vector could, which would leave earlier nodes pointing at freed memory.
    const TMyItem* Item(const std::string& staged, const std::string& origin, const std::string& attributes) {
        return &items_.emplace_back(TMyItem{staged, origin, attributes, "", ""});
    }

    testsupport::HandMadePrefix prefix_{kUserHive};
    std::deque<TMyItem> items_;
};

// whileShown is called before exec, so it can only connect handlers; these then act while the
// dialog runs. The result is copied out before the form is destroyed on return.
int RunForm(std::vector<RestoreNode> roots, std::function<void(restore::TRestoreForm&)> whileShown = {},
            restore::RestoreRunResult* result = nullptr) {
    restore::TRestoreForm form(std::move(roots), std::vector<MappingLine>{}, "C:\\staging\\", nullptr);
    if (whileShown)
        whileShown(form);
    const int outcome = form.exec();
    if (result)
        *result = form.Result();
    return outcome;
}

// Presses a key on the form, or clicks Cancel, once My Documents is under
// way, at its first item.
std::function<void(restore::TRestoreForm&)> CancelDuringMyDocuments(
    std::function<void(restore::TRestoreForm&)> cancel) {
    // The inner handler runs long after this function has returned, so it keeps its own copy of
    // cancel. Naming the form as context ends the connection with the form.
    return [cancel](restore::TRestoreForm& form) {
        QObject::connect(form.ProgressBar, &QProgressBar::valueChanged, &form, [&form, cancel](int value) {
            // Progress above 0 under this title means the component has started. The test on Tag,
            // which is 0 in a new form, stops the handler once the form has changed it.
            if (form.Tag == 0 && value > 0 && form.Title->title() == " Restoring My Documents ")
                cancel(form);
        });
    };
}

}  // namespace

class RestoreFormTest : public QObject {
    Q_OBJECT

private slots:
    void theWindowAsDesignedStartsOnlyOnceShown() {
        // With no roots there is nothing to restore, so the run started by the timer 100 ms after
        // showing ends by itself with mrNo. Equal minimum and maximum sizes keep the window from
        // being resized.
        restore::TRestoreForm form({}, {}, "C:\\staging\\", nullptr);
        QCOMPARE(form.windowTitle(), QStringLiteral("Writing data back..."));
        QCOMPARE(form.size(), QSize(449, 97));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.Title->title(), QString());
        QCOMPARE(form.ProgressBar->minimum(), 0);
        QCOMPARE(form.ProgressBar->maximum(), 100);
        QCOMPARE(form.CancelBtn->text(), QStringLiteral("Cancel"));
        QVERIFY(form.CancelBtn->isDefault());
        QCOMPARE(form.Timer->interval(), 100);
        QVERIFY(form.Timer->isSingleShot());
        QVERIFY(!form.Timer->isActive());
        QCOMPARE(form.Tag, 0);
        form.show();
        QVERIFY(form.Timer->isActive());
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.result(), platform::mrNo);
    }

    void everythingRestoredIsOk() {
        Restorable data;
        QCOMPARE(RunForm({Restorable::Common({data.SavedDocuments(3), data.SavedFavorites()})}), platform::mrOk);
        // Exactly the three saved files: old.txt and Old Folder are gone, so a restore replaces
        // the folder's contents and does not merge with them.
        QCOMPARE(ReadTree(data.Documents()).size(), std::size_t{3});
        QCOMPARE(ReadTree(data.Favorites()), (std::map<std::string, std::string>{{"saved.url", "saved link"}}));
    }

    void nothingCheckedIsNothingToRestore() {
        Restorable data;
        const auto before = ReadTree(data.Documents());
        // The child node is itself checked, but its unchecked parent keeps it from being restored.
        QCOMPARE(RunForm({Restorable::Common({data.SavedDocuments(3)}, false)}), platform::mrNo);
        QCOMPARE(ReadTree(data.Documents()), before);
    }

    void anItemNotWrittenFailsTheRunWithItsName() {
        Restorable data;
        const auto before = ReadTree(data.Documents());
        restore::RestoreRunResult result;
        QCOMPARE(RunForm({Restorable::Common({data.UnwritableDocuments(), data.SavedFavorites()})}, {}, &result),
                 platform::mrCancel);
        const std::string text = restore::RestoreFailedText(result);
        QVERIFY2(text.starts_with("Restore failed: 1 item was not restored:\nMy Documents: nnn"), text.c_str());
        // The folder is back as it was, even though one of its files could be written. Favorites,
        // a separate component, is still restored after the failure.
        QCOMPARE(ReadTree(data.Documents()), before);
        QCOMPARE(ReadTree(data.Favorites()), (std::map<std::string, std::string>{{"saved.url", "saved link"}}));
    }

    // The numbers select the branch of the switch in the test, where 3 falls to the default.
    void cancelWhileRestoringMyDocuments_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel clicked") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("Enter, Cancel being the default button") << 2;
        QTest::newRow("the window's close button") << 3;
    }

    void cancelWhileRestoringMyDocuments() {
        QFETCH(int, how);
        Restorable data;
        const auto documents = ReadTree(data.Documents());
        const auto favorites = ReadTree(data.Favorites());
        // Stays at -1 if the cancel handler never ran, which the range check after the run would
        // then report.
        int percentAtCancel = -1;
        // With 40 files the first step of the bar is well short of 100, so the cancel arrives with
        // work still to do in My Documents and Favorites not yet begun.
        const int outcome = RunForm({Restorable::Common({data.SavedDocuments(40), data.SavedFavorites()})},
                                    CancelDuringMyDocuments([&](restore::TRestoreForm& form) {
                                        percentAtCancel = form.ProgressBar->value();
                                        switch (how) {
                                        case 0: QTest::mouseClick(form.CancelBtn, Qt::LeftButton); break;
                                        case 1: QTest::keyClick(&form, Qt::Key_Escape); break;
                                        case 2: QTest::keyClick(&form, Qt::Key_Return); break;
                                        default: form.close(); break;
                                        }
                                    }));
        QCOMPARE(outcome, platform::mrAbort);
        QVERIFY(percentAtCancel > 0 && percentAtCancel < 100);
        // A cancel undoes the component under way and leaves the next one untouched, so both
        // folders equal their earlier state.
        QCOMPARE(ReadTree(data.Documents()), documents);
        QCOMPARE(ReadTree(data.Favorites()), favorites);
    }
};

QTEST_MAIN(RestoreFormTest)
#include "restore_form_test.moc"

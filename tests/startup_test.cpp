/*
 * Tests what happens at program start: the password gate, the message for a missing prefix, the
 * check of an activation message and the finishing of an interrupted restore. The gate talks to a
 * ScriptedInteraction installed for the whole process, so its test has to remove it afterwards.
 * The restore test sets up a prefix and a backup folder, records a half-done swap in the journal,
 * then asks for the startup message first with the run lock held and then without it.
 */
#include "app/startup.h"
#include "app/activation_message.h"
#include "app/prefix_and_folder_lock.h"
#include "catalog/backup_folder.h"
#include "platform/user_interaction.h"
#include "restore/set_aside_journal.h"
#include "scripted_interaction.h"
#include "support/hand_made_prefix.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(PasswordGate, Outcomes) {
    struct Case {
        const char* name;
        bool protect;
        std::string password;
        // nullopt is a cancelled prompt, unlike an empty answer: the first gives Cancelled without
        // a message, the second Refused with one.
        std::optional<std::string> answer;
        app::GateOutcome outcome;
        int prompts;
        std::vector<std::string> messages;
    };
    // With protection off or an empty password the gate must pass with 0 prompts. A wrong answer
    // is refused after 1 prompt, with no second try.
    const Case cases[] = {
        {"protection off", false, "secret", std::nullopt, app::GateOutcome::Passed, 0, {}},
        {"protection on, no password", true, "", std::nullopt, app::GateOutcome::Passed, 0, {}},
        {"right password", true, "Secret", "Secret", app::GateOutcome::Passed, 1, {}},
        {"cancel", true, "Secret", std::nullopt, app::GateOutcome::Cancelled, 1, {}},
        {"letter case differs",
         true,
         "Secret",
         "secret",
         app::GateOutcome::Refused,
         1,
         {"Caption: Invalid Password (error)"}},
        {"empty answer", true, "Secret", "", app::GateOutcome::Refused, 1, {"Caption: Invalid Password (error)"}},
    };
    for (const Case& testCase : cases) {
        // A new one each round, so that prompts and messages start from zero.
        ScriptedInteraction interaction;
        interaction.answer = testCase.answer;
        platform::SetInteraction(&interaction);
        settings::TOptions options;
        options.PasswordProtect = testCase.protect;
        options.Password = testCase.password;
        EXPECT_EQ(app::PasswordGate(options), testCase.outcome) << testCase.name;
        EXPECT_EQ(interaction.prompts, testCase.prompts) << testCase.name;
        EXPECT_EQ(interaction.lastPromptOwner, nullptr) << "the gate's prompt belongs to the application";
        EXPECT_EQ(interaction.lastPromptStart, "") << "the gate's prompt starts empty";
        EXPECT_EQ(interaction.messages, testCase.messages) << testCase.name;
    }
    // The last interaction ended with the loop, so the pointer to it must not stay installed.
    platform::SetInteraction(nullptr);
}

TEST(MissingPrefix, NamesTheFolderAndHowToChooseAnother) {
    const testsupport::TemporaryFolder temporary("qvx-startup");
    const std::filesystem::path folder = temporary.Path();
    // An existing folder is enough, even an empty one without drive_c.
    EXPECT_FALSE(app::MissingPrefixMessage(platform::WinePrefix(folder)).has_value());
    const auto message = app::MissingPrefixMessage(platform::WinePrefix(folder / "absent"));
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find((folder / "absent").string()), std::string::npos);
    EXPECT_NE(message->find("WINEPREFIX"), std::string::npos);
}

TEST(ActivationMessage, OnlyTheNameWithBothValues) {
    const QByteArray name(app::ActivationMessageName);
    const QByteArray wParam = QByteArray::number(app::ActivationWParam);
    const QByteArray lParam = QByteArray::number(app::ActivationLParam);
    struct Case {
        QByteArray message;
        bool accepted;
    };
    // The accepted form is name, wParam and lParam with single spaces between them. The rejected
    // rows swap the values, change one, drop one, add a field, use another name or send nothing.
    const Case cases[] = {
        {app::MakeActivationMessage(), true},
        {name + ' ' + wParam + ' ' + lParam, true},
        {name + ' ' + lParam + ' ' + wParam, false},
        {name + ' ' + wParam + " 0", false},
        {name + ' ' + wParam, false},
        {name + ' ' + wParam + ' ' + lParam + " 1", false},
        {"RESTOREMSG124 " + wParam + ' ' + lParam, false},
        {"", false},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(app::IsActivationMessage(testCase.message), testCase.accepted) << testCase.message.toStdString();
}

// A restore killed between its two renames left My Documents aside and the
// restored copy beside it: the start puts the restored copy in its place and
// says so, but never while another run holds the prefix.
TEST(InterruptedRestore, TheStartPutsAHalfSwappedFolderBackAndSaysWhereUnlessARunIsAtWork) {
    testsupport::HandMadePrefix prefix;
    catalog::UseBackupFolder("C:\\Backups");
    const std::filesystem::path target = prefix.DriveC() / "Documents";
    const std::filesystem::path built = prefix.DriveC() / "Documents (restored 01-06-2025 10-00-00, unfinished)";
    const std::filesystem::path aside = prefix.DriveC() / "Documents (before restore 01-06-2025 10-00-00)";
    testsupport::WriteFile(built / "saved.txt", "saved");
    testsupport::WriteFile(aside / "old.txt", "old");
    // The startup call takes no arguments, so this record is what tells it which three folders
    // belong together.
    restore::SetAsideJournal(restore::SetAsideJournalFile())
        .Record({restore::SwapForm::Folder, "My Documents", target, built, aside, true, {}});

    {
        // Held for this block only: the lock must be released before the call below, or that one
        // would return nothing too.
        const platform::RunLock running = app::LockPrefixAndBackupFolder();
        ASSERT_TRUE(running.Held());
        EXPECT_FALSE(app::InterruptedRestoreMessage().has_value());
        EXPECT_TRUE(std::filesystem::exists(built)) << "the run holding the prefix may be the one swapping";
        EXPECT_TRUE(std::filesystem::exists(restore::SetAsideJournalFile()));
    }

    const auto message = app::InterruptedRestoreMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("My Documents in \"" + target.string() +
                            "\": the restored copy was complete and is now in its place."),
              std::string::npos)
        << *message;
    EXPECT_EQ(message->find("Nothing was lost"), std::string::npos) << *message;
    // Comparing the whole tree shows that old.txt was not merged in; the folder set aside is
    // deleted, not kept.
    EXPECT_EQ(testsupport::ReadTree(target), (std::map<std::string, std::string>{{"saved.txt", "saved"}}));
    EXPECT_FALSE(std::filesystem::exists(aside));
    // The swap is settled by the first call, so a later start has nothing to report.
    EXPECT_FALSE(app::InterruptedRestoreMessage().has_value()) << "told once";
}

// The replay of the set-aside journal on swaps cut in every state a restore
// can leave them in: each component ends whole, the saved copy in its place
// once it was whole on the disk, the old data otherwise; what cannot be put
// back is left alone and blocks backups and restores until it is put right.

#include "restore/set_aside_replay.h"

#include "restore/set_aside_journal.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;
using restore::SwapForm;
using restore::SwapRecord;
using restore::SwapState;
using testsupport::ReadFile;
using testsupport::ReadTree;
using testsupport::WriteFile;
using Tree = std::map<std::string, std::string>;

// The value "<folder>" marks a directory: WriteTree creates one for it, and the comparisons count
// on ReadTree giving a directory the same mark. The nested letter shows whether whole trees are
// kept, not just top-level files.
const Tree kOld = {{"old.txt", "old"}, {"Letters", "<folder>"}, {"Letters/a.txt", "old letter"}};
const Tree kSaved = {{"saved.txt", "saved"}};
const Tree kPartial = {{"saved.txt", "sav"}};
const Tree kNew = {{"made since.txt", "new"}};
// An empty tree is a folder that exists with nothing in it; a folder that is not there is
// std::nullopt. WriteTree and TreeAt keep the two apart.
const Tree kEmpty = {};

// The root is created even for an empty tree. The map yields its keys in sorted order, so
// "Letters" is made before "Letters/a.txt" is written.
void WriteTree(const fs::path& root, const std::optional<Tree>& tree) {
    if (!tree)
        return;
    fs::create_directories(root);
    for (const auto& [relative, contents] : *tree) {
        if (contents == "<folder>")
            fs::create_directories(root / relative);
        else
            WriteFile(root / relative, contents);
    }
}

std::optional<Tree> TreeAt(const fs::path& root) {
    // symlink_status does not follow links, so a dangling link left at root counts as something
    // there instead of passing for an absent tree.
    if (!fs::exists(fs::symlink_status(root)))
        return std::nullopt;
    return ReadTree(root);
}

class SetAsideReplay : public ::testing::Test {
protected:
    fs::path Parent() const { return prefix_.DriveC() / "users" / "me"; }
    fs::path Target() const { return Parent() / "Documents"; }
    // Built and Aside are siblings of the target whose names begin with the target's name. The
    // replay acts on a record only if its places keep this form, as
    // ARecordNamingPlacesARestoreNeverMakesIsNotActedOn checks.
    fs::path Built() const { return Parent() / "Documents (restored 01-06-2025 10-00-00, unfinished)"; }
    fs::path Aside() const { return Parent() / "Documents (before restore 01-06-2025 10-00-00)"; }

    SwapRecord Folder(bool complete) const {
        SwapRecord record;
        record.Form = SwapForm::Folder;
        record.Component = "My Documents";
        record.Target = Target();
        record.Built = Built();
        // A record that is not complete names no set-aside folder; the cases that use one have no
        // old tree there either.
        record.Aside = complete ? Aside() : fs::path();
        record.Complete = complete;
        return record;
    }

    void Journal(const SwapRecord& record) const {
        restore::SetAsideJournal journal(restore::SetAsideJournalFile());
        journal.Record(record);
    }

    std::size_t Recorded() const { return restore::SetAsideJournal(restore::SetAsideJournalFile()).Records().size(); }

    testsupport::HandMadePrefix prefix_;
};

TEST_F(SetAsideReplay, AFolderSwapCutInAnyStateEndsWhole) {
    struct Case {
        const char* name;
        bool complete;
        std::optional<Tree> target, built, aside;
        SwapState state;
        std::optional<Tree> after;  // the target after the replay
    };
    // The complete flag decides which side wins. With false, a partial built copy is dropped and
    // the old data stays; with true, the saved copy goes in if it is found in Built or already in
    // Target. "killed between the two renames" has no target, kSaved in Built and kOld in Aside,
    // and must end with kSaved in Target and both other places gone. If Built is gone and only
    // Aside remains, the old tree comes back.
    const Case cases[] = {
        {"killed while building", false, kOld, kPartial, std::nullopt, SwapState::KeptOld, kOld},
        {"killed before the first item", false, kOld, std::nullopt, std::nullopt, SwapState::KeptOld, kOld},
        {"killed before a first restore of a folder that was not there", false, std::nullopt, kPartial, std::nullopt,
         SwapState::KeptOld, std::nullopt},
        {"killed once whole, before the old went aside", true, kOld, kSaved, std::nullopt, SwapState::Restored, kSaved},
        {"killed between the two renames", true, std::nullopt, kSaved, kOld, SwapState::Restored, kSaved},
        {"killed before the old was removed", true, kSaved, std::nullopt, kOld, SwapState::Restored, kSaved},
        {"killed while the old was removed", true, kSaved, std::nullopt, kEmpty, SwapState::Restored, kSaved},
        {"killed before the record was dropped", true, kSaved, std::nullopt, std::nullopt, SwapState::Restored, kSaved},
        {"a first restore killed before its rename", true, std::nullopt, kSaved, std::nullopt, SwapState::Restored,
         kSaved},
        {"the restored copy gone", true, std::nullopt, std::nullopt, kOld, SwapState::KeptOld, kOld},
        {"an empty folder made anew since", true, kEmpty, kSaved, kOld, SwapState::Restored, kSaved},
        {"nothing left at all", true, std::nullopt, std::nullopt, std::nullopt, SwapState::Missing, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the folders are cleared between cases. The journal is not, since each replay here
        // is expected to have removed it.
        fs::remove_all(Parent());
        fs::create_directories(Parent());
        WriteTree(Target(), c.target);
        WriteTree(Built(), c.built);
        WriteTree(Aside(), c.aside);
        Journal(Folder(c.complete));

        const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();

        ASSERT_EQ(replay.Swaps.size(), 1u);
        EXPECT_EQ(replay.Swaps[0].State, c.state) << replay.Swaps[0].Detail;
        EXPECT_EQ(replay.Swaps[0].Component, "My Documents");
        EXPECT_EQ(replay.Swaps[0].Target, Target());
        // Whole() also holds for KeptOld and for Missing: it tells that no swap is stuck, not that
        // the restored copy is in place.
        EXPECT_TRUE(replay.Whole());
        EXPECT_EQ(TreeAt(Target()), c.after);
        EXPECT_FALSE(fs::exists(Built()));
        EXPECT_FALSE(fs::exists(Aside()));
        EXPECT_FALSE(fs::exists(restore::SetAsideJournalFile()));
        EXPECT_TRUE(restore::ReplaySetAsideJournal().Swaps.empty()) << "told once";
    }
}

// A file swap knows two places, not three: its record leaves Aside empty, and the built file takes
// the place of the old one without the old one being set aside first.
TEST_F(SetAsideReplay, AFileSwapCutInAnyStateEndsWhole) {
    const fs::path target = Parent() / "me.wab";
    const fs::path built = Parent() / "me.wab (restored 01-06-2025 10-00-00, unfinished)";
    struct Case {
        const char* name;
        bool complete;
        std::optional<std::string> target, built;
        SwapState state;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"killed while copying", false, "old book", "saved bo", SwapState::KeptOld, "old book"},
        {"killed once whole, before its rename", true, "old book", "saved book", SwapState::Restored, "saved book"},
        {"a first restore killed before its rename", true, std::nullopt, "saved book", SwapState::Restored,
         "saved book"},
        {"killed before the record was dropped", true, "saved book", std::nullopt, SwapState::Restored, "saved book"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Parent());
        fs::create_directories(Parent());
        if (c.target)
            WriteFile(target, *c.target);
        if (c.built)
            WriteFile(built, *c.built);
        Journal({SwapForm::File, "Address Book", target, built, {}, c.complete, {}});

        const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();

        ASSERT_EQ(replay.Swaps.size(), 1u);
        EXPECT_EQ(replay.Swaps[0].State, c.state) << replay.Swaps[0].Detail;
        // The file is read only if it exists, so a missing target compares as std::nullopt and not
        // as an empty text.
        EXPECT_EQ(fs::exists(target) ? std::optional(ReadFile(target)) : std::nullopt, c.after);
        EXPECT_FALSE(fs::exists(built));
        EXPECT_FALSE(fs::exists(restore::SetAsideJournalFile()));
    }
}

TEST_F(SetAsideReplay, TheProgramsOwnFoldersGoOverIntoTheRestoredTreeBeforeTheOldGoes) {
    fs::create_directories(Parent());
    WriteTree(Target(), kSaved);
    WriteTree(Aside(), kOld);
    // The archive lies only in the old tree, at the point where the saved copy is already in
    // place. Removing Aside before carrying "Backups/Main" over would lose it.
    WriteFile(Aside() / "Backups" / "Main" / "01-06-2025 10-00-00.qvx", "an archive");
    SwapRecord record = Folder(true);
    record.Carries = {"Backups/Main"};
    Journal(record);

    const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();

    ASSERT_EQ(replay.Swaps.size(), 1u);
    EXPECT_EQ(replay.Swaps[0].State, SwapState::Restored) << replay.Swaps[0].Detail;
    EXPECT_EQ(ReadFile(Target() / "Backups" / "Main" / "01-06-2025 10-00-00.qvx"), "an archive");
    EXPECT_FALSE(fs::exists(Aside()));
}

TEST_F(SetAsideReplay, WhatCannotBePutBackIsLeftAloneAndRefusesRunsUntilPutRight) {
    fs::create_directories(Parent());
    // With Built and Aside both there, a target that holds files is neither the old tree nor the
    // saved one, so replacing it would destroy new data. An empty target in the same state is
    // replaced, as the table of folder swaps shows.
    WriteTree(Target(), kNew);
    WriteTree(Built(), kSaved);
    WriteTree(Aside(), kOld);
    Journal(Folder(true));

    // The second pass shows that a stuck swap changes neither the trees nor the journal, so a
    // later replay reports it again.
    for (int start = 0; start < 2; ++start) {
        const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();
        ASSERT_EQ(replay.Swaps.size(), 1u);
        EXPECT_EQ(replay.Swaps[0].State, SwapState::Stuck);
        EXPECT_FALSE(replay.Whole());
        EXPECT_EQ(TreeAt(Target()), kNew);
        EXPECT_EQ(TreeAt(Built()), kSaved);
        EXPECT_EQ(TreeAt(Aside()), kOld);
        EXPECT_EQ(Recorded(), 1u) << "named again at each replay";
        const std::string text = *restore::ReplayText(replay);
        for (const fs::path& place : {Target(), Built(), Aside()})
            EXPECT_NE(text.find(place.string()), std::string::npos) << text;
        EXPECT_NE(text.find("refused"), std::string::npos) << text;
        EXPECT_EQ(text.find("Nothing was lost"), std::string::npos) << text;
    }

    // The user keeps what was made since elsewhere: the replay goes on.
    fs::rename(Target(), prefix_.Folder() / "kept by hand");
    // Moving the new folder away leaves the state "killed between the two renames", which the
    // replay can finish.
    const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();
    EXPECT_TRUE(replay.Whole());
    EXPECT_EQ(TreeAt(Target()), kSaved);
    EXPECT_FALSE(fs::exists(restore::SetAsideJournalFile()));
}

TEST_F(SetAsideReplay, ARecordNamingPlacesARestoreNeverMakesIsNotActedOn) {
    struct Case {
        const char* name;
        fs::path built, aside, carry;
    };
    const fs::path elsewhere = prefix_.Folder() / "elsewhere";
    // Each case spoils one path of a record that could otherwise be carried out. The last one,
    // "../Favorites" taken from Documents, leads to the sibling folder Favorites and so out of the
    // tree.
    const Case cases[] = {
        {"a copy in another folder", elsewhere / "Documents (restored)", Aside(), {}},
        {"a copy not named after the target", Parent() / "Favorites", Aside(), {}},
        {"an old tree in another folder", Built(), elsewhere / "Documents (before restore)", {}},
        {"a carried folder out of the tree", Built(), Aside(), "../Favorites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Parent());
        fs::remove_all(elsewhere);
        // A stuck swap keeps its record, so the journal must be removed by hand or the next case
        // would meet the record of the one before.
        fs::remove(restore::SetAsideJournalFile());
        WriteTree(Target(), kOld);
        WriteTree(c.built, kSaved);
        WriteTree(c.aside, kNew);
        SwapRecord record = Folder(true);
        record.Built = c.built;
        record.Aside = c.aside;
        if (!c.carry.empty())
            record.Carries = {c.carry};
        Journal(record);

        const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();

        ASSERT_EQ(replay.Swaps.size(), 1u);
        EXPECT_EQ(replay.Swaps[0].State, SwapState::Stuck);
        EXPECT_EQ(TreeAt(Target()), kOld);
        EXPECT_EQ(TreeAt(c.built), kSaved);
        EXPECT_EQ(TreeAt(c.aside), kNew);
    }
}

TEST_F(SetAsideReplay, AJournalLineOfNoKnownFormIsKeptAndTold) {
    fs::create_directories(Parent());
    WriteTree(Target(), kSaved);
    // The line is one the replay cannot turn into a swap record. It still counts as a swap that is
    // not whole, and the text has to name both the journal and the path in the line so that the
    // user can find them.
    WriteFile(restore::SetAsideJournalFile(), "before\t" + Aside().string() + "\n");

    const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();

    ASSERT_EQ(replay.Swaps.size(), 1u);
    EXPECT_FALSE(replay.Whole());
    const std::string text = *restore::ReplayText(replay);
    EXPECT_NE(text.find(restore::SetAsideJournalFile().string()), std::string::npos) << text;
    EXPECT_NE(text.find(Aside().string()), std::string::npos) << text;

    // A restore that records a swap of its own keeps the line for the user.
    Journal(Folder(false));
    // Recording a new swap must not drop a line the journal could not read, or the trace of the
    // old tree would go with it.
    EXPECT_NE(ReadFile(restore::SetAsideJournalFile()).find("before\t" + Aside().string()), std::string::npos);
}

TEST(SetAsideReplayText, SaysWhatBecameOfEachComponentAndNeverThatNothingWasLost) {
    EXPECT_FALSE(restore::ReplayText({}).has_value());
    restore::SetAsideReplay replay;
    replay.Swaps = {{"My Documents", "/p/Documents", SwapState::Restored, {}},
                    {"Messages of Main", "/p/Store", SwapState::KeptOld, "what is left of it is in \"/p/x\""},
                    {"Favorites", "/p/Favorites", SwapState::Missing, {}}};
    const std::string text = *restore::ReplayText(replay);
    EXPECT_TRUE(replay.Whole());
    // A swap's Detail follows its sentence on a new line, and the text adds the closing full stop:
    // the Detail given here ends in "/p/x" without one.
    for (const char* part :
         {"My Documents in \"/p/Documents\": the restored copy was complete and is now in its place.",
          "Messages of Main in \"/p/Store\": it is as it was before the restore.\nwhat is left of "
          "it is in \"/p/x\".",
          "Favorites in \"/p/Favorites\": it is missing"})
        EXPECT_NE(text.find(part), std::string::npos) << text;
    EXPECT_EQ(text.find("Nothing was lost"), std::string::npos) << text;
    EXPECT_EQ(text.find("refused"), std::string::npos) << text;
}

}  // namespace

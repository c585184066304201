/*
 * Checks how command line arguments become parsed options, and how those options become a backup
 * tree or a restore choice. The parser tests look at its result alone, which holds either Options
 * or an Error text. The selection and restore tests parse an argument list first and hand the
 * options on, so they rely on the parser accepting it. Trees are flattened to short strings by
 * recursive helpers before comparison, so a failure shows readable names. For restores, a fixture
 * supplies both the saved identities and those present on the machine.
 */
#include "app/command_line/command_line_options.h"

#include "app/command_line/backup_command.h"
#include "app/command_line/restore_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::CommandKind;
using app::ParseCommandLine;
using catalog::ComponentKind;

TEST(CommandLineOptions, ArgumentsBeginningWithTwoDashesAndShortHelpAreACommand) {
    // Being recognised as a command line is separate from being valid: "--bogus" counts here, yet
    // ParseCommandLine refuses it further down.
    EXPECT_TRUE(app::IsCommandLine({"--backup"}));
    EXPECT_TRUE(app::IsCommandLine({"--bogus"}));
    EXPECT_TRUE(app::IsCommandLine({"-h"}));
    EXPECT_TRUE(app::IsCommandLine({"--version"}));
    EXPECT_FALSE(app::IsCommandLine({}));
    // A single dash is not enough; of such arguments the test expects "-h" to count and
    // "-platform" not to.
    EXPECT_FALSE(app::IsCommandLine({"-platform", "offscreen"}));
}

TEST(CommandLineOptions, CommandsAndTheirOptions) {
    // Mixes both spellings of a value, the next argument and the part after "=". A repeated
    // --identity adds to the list instead of replacing it. The --only value is split at commas,
    // with surrounding blanks and letter case ignored but the blank inside "Address Book" kept.
    const auto backup = ParseCommandLine({"--backup", "--identity", "Main", "--identity=anna", "--only",
                                          "messages, Address Book,MY DOCUMENTS", "--folder=/b", "--keep", "3"});
    // ASSERT stops the test here on a refusal, since the lines below dereference Options.
    ASSERT_TRUE(backup.Options) << backup.Error;
    EXPECT_EQ(backup.Options->Command, CommandKind::Backup);
    EXPECT_EQ(backup.Options->Identities, (std::vector<std::string>{"Main", "anna"}));
    EXPECT_EQ(
        backup.Options->Components,
        (std::vector<ComponentKind>{ComponentKind::Messages, ComponentKind::AddressBook, ComponentKind::MyDocuments}));
    EXPECT_EQ(backup.Options->Folder, "/b");
    EXPECT_EQ(backup.Options->Keep, 3);

    // The option stands before its command, so what goes with what can't be judged until the
    // command is known.
    const auto list = ParseCommandLine({"--json", "--list"});
    ASSERT_TRUE(list.Options) << list.Error;
    EXPECT_EQ(list.Options->Command, CommandKind::List);
    EXPECT_TRUE(list.Options->Json);

    const auto verify = ParseCommandLine({"--verify", "a b.pak", "--password-stdin"});
    ASSERT_TRUE(verify.Options) << verify.Error;
    EXPECT_EQ(verify.Options->Archive, "a b.pak");
    EXPECT_TRUE(verify.Options->PasswordFromStdin);

    // "--map=A=B=C" is cut twice: the first "=" ends the option's name, and the first one in the
    // remaining "A=B=C" parts saved "A" from present "B=C". A present name may therefore contain
    // "=", while a saved one can't.
    const auto restore = ParseCommandLine(
        {"--restore", "old.pak", "--only=Messages", "--map", "Main=main", "--map=A=B=C", "--password-stdin"});
    ASSERT_TRUE(restore.Options) << restore.Error;
    EXPECT_EQ(restore.Options->Command, CommandKind::Restore);
    EXPECT_EQ(restore.Options->Archive, "old.pak");
    EXPECT_EQ(restore.Options->Components, (std::vector<ComponentKind>{ComponentKind::Messages}));
    EXPECT_EQ(restore.Options->Mappings, (std::vector<app::IdentityMapping>{{"Main", "main"}, {"A", "B=C"}}))
        << "the first = parts the names";
    EXPECT_TRUE(restore.Options->PasswordFromStdin);

    EXPECT_EQ(ParseCommandLine({"--install-timer"}).Options->Command, CommandKind::InstallTimer);
    EXPECT_EQ(ParseCommandLine({"--help"}).Options->Command, CommandKind::Help);
    EXPECT_EQ(ParseCommandLine({"-h"}).Options->Command, CommandKind::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).Options->Command, CommandKind::Version);
}

TEST(CommandLineOptions, WhatIsNotACommandIsRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;  // a part of the error
    };
    // A missing value and an empty one get different reasons: "--verify" at the end "needs a
    // value", while "--verify=" has one, the empty text, and "needs an archive". Likewise
    // "Messages," splits into "Messages" and "", and the empty piece is refused as a component.
    // "-1" after --keep is taken as its value and fails as a number, not as an unknown argument.
    const Case cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--backup", "--list"}, "one command at a time"},
        {{"--identity", "Main"}, "no command"},
        {{"--backup", "--json"}, "--json does not go with"},
        {{"--list", "--keep", "2"}, "--keep does not go with"},
        {{"--verify", "a.qvx", "--folder", "/x"}, "--folder does not go with"},
        {{"--backup", "--password-stdin"}, "--password-stdin does not go with"},
        {{"--backup", "--keep", "0"}, "--keep needs a whole number"},
        {{"--backup", "--keep", "2x"}, "--keep needs a whole number"},
        {{"--backup", "--keep", "-1"}, "--keep needs a whole number"},
        {{"--backup", "--keep"}, "--keep needs a value"},
        {{"--backup", "--only", "Messages,Mail"}, "\"Mail\" is not a component"},
        {{"--backup", "--only", "Messages,"}, "\"\" is not a component"},
        {{"--backup", "--folder="}, "--folder needs a folder"},
        {{"--backup=yes"}, "--backup takes no value"},
        {{"--verify"}, "--verify needs a value"},
        {{"--verify="}, "--verify needs an archive"},
        {{"--list", "--password=x"}, "unknown argument \"--password=x\""},
        {{"--version=2"}, "--version takes no value"},
        {{"--version", "-h"}, "one command at a time"},
        {{"--backup", "-x"}, "unknown argument \"-x\""},
        {{"--restore"}, "--restore needs a value"},
        {{"--restore="}, "--restore needs an archive"},
        {{"--restore", "a.qvx", "--verify", "b.qvx"}, "one command at a time"},
        {{"--restore", "a.qvx", "--identity", "Main"}, "--identity does not go with"},
        {{"--restore", "a.qvx", "--folder", "/x"}, "--folder does not go with"},
        {{"--backup", "--map", "A=B"}, "--map does not go with"},
        {{"--restore", "a.qvx", "--map", "Main"}, "--map needs SAVED=PRESENT"},
        {{"--restore", "a.qvx", "--map", "=Main"}, "--map needs SAVED=PRESENT"},
        {{"--restore", "a.qvx", "--map=Main="}, "--map needs SAVED=PRESENT"},
        {{"--restore", "a.qvx", "--only", "Mail"}, "\"Mail\" is not a component"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseCommandLine(c.arguments);
        // The expected reason labels this failure because a parse that wrongly succeeds has no
        // useful Error to print.
        EXPECT_FALSE(parsed.Options) << c.reason;
        EXPECT_NE(parsed.Error.find(c.reason), std::string::npos) << parsed.Error;
    }
}

// Checked leaves of a selection as "identity id/kind" ("/kind" for Common),
// counting only those whose every ancestor is checked.
std::vector<std::string> StagedItems(const std::vector<backup::BackupTreeNode>& nodes, bool above = true) {
    std::vector<std::string> items;
    for (const backup::BackupTreeNode& node : nodes) {
        // One unchecked ancestor turns this false for the whole subtree, however its own nodes are
        // checked.
        const bool checked = above && node.Checked;
        // A node without children counts as a leaf, so a checked group left empty would be listed
        // by its Kind too.
        if (node.Children.empty() && checked)
            items.push_back(node.IdentityId + "/" + catalog::Component(node.Kind).Name);
        for (const std::string& item : StagedItems(node.Children, checked))
            items.push_back(item);
    }
    return items;
}

TEST(CommandLineSelection, IdentitiesByUserNameInAnyCaseAndComponentsByKind) {
    const std::vector<std::string> ids{"{A}", "{B}", "{C}"};
    const std::vector<std::string> names{"Anna", "Boris", "anna"};
    // The ids and names are parallel lists: names[i] is the user name of ids[i], so "{A}" is Anna
    // and "{C}" is anna.
    auto select = [&](const std::vector<std::string>& arguments, std::vector<std::string>& unmatched) {
        std::vector<std::string> all{"--backup"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return app::CommandLineSelection(*ParseCommandLine(all).Options, ids, names, unmatched);
    };
    std::vector<std::string> unmatched;
    // Without --identity or --only everything is staged: six components for each of three
    // identities plus three common ones, 21 in all.
    EXPECT_EQ(StagedItems(select({}, unmatched)).size(), 3u * 6u + 3u);

    // "ANNA" matches both Anna and anna, so one argument picks two identities. Favorites belongs
    // to no identity, hence the empty id, and --identity doesn't exclude it.
    EXPECT_EQ(StagedItems(select({"--identity", "ANNA", "--only", "Accounts,Favorites"}, unmatched)),
              (std::vector<std::string>{"{A}/Accounts", "{C}/Accounts", "/Favorites"}));
    EXPECT_TRUE(unmatched.empty());

    // Numbering stays that of the whole list: the unchecked identity keeps its place.
    const auto tree = select({"--identity", "boris", "--identity", "Nobody", "--only", "Signatures"}, unmatched);
    EXPECT_EQ(StagedItems(tree), (std::vector<std::string>{"{B}/Signatures"}));
    EXPECT_EQ(tree.front().Children.size(), 3u);
    // A name that matches nobody is reported back as typed and doesn't stop the selection of the
    // others.
    EXPECT_EQ(unmatched, (std::vector<std::string>{"Nobody"}));

    unmatched.clear();
    // With no identities, Messages has nobody to belong to, so nothing is staged even though the
    // component was asked for.
    EXPECT_TRUE(StagedItems(app::CommandLineSelection(*ParseCommandLine({"--backup", "--only", "Messages"}).Options, {},
                                                      {}, unmatched))
                    .empty());
}

// A restore's tree as "identity/kind" for each checked component under
// checked groups, and its mappings as "saved>id".
std::vector<std::string> ChosenComponents(const std::vector<restore::RestoreNode>& nodes, bool above = true) {
    std::vector<std::string> chosen;
    for (const restore::RestoreNode& node : nodes) {
        // Same rule as in StagedItems: a checked component under an unchecked group is not chosen.
        const bool checked = above && node.Checked;
        if (node.Children.empty() && checked)
            chosen.push_back(node.IdentityName + "/" + catalog::Component(node.Kind).Name);
        for (const std::string& item : ChosenComponents(node.Children, checked))
            chosen.push_back(item);
    }
    return chosen;
}

// An unchecked line gets a suffix, so comparing with a plain "Main>{M}" also proves that the line
// is checked.
std::vector<std::string> MappingsOf(const std::vector<restore::MappingLine>& lines) {
    std::vector<std::string> mappings;
    for (const restore::MappingLine& line : lines)
        mappings.push_back(line.Pair.SavedName + ">" + line.Pair.TargetId + (line.Checked ? "" : " unchecked"));
    return mappings;
}

// An archive of the identities Main and Work and the common Favorites, on a
// machine whose identities are "main" and "Home".
class CommandLineRestoreChoice : public ::testing::Test {
protected:
    CommandLineRestoreChoice() {
        using enum catalog::ComponentKind;
        const auto component = [](catalog::ComponentKind kind, const std::string& identity) {
            return restore::RestoreNode{true, kind, identity, "", {}, {}};
        };
        // Groups carry Messages merely because a node needs some kind; ChosenComponents reads Kind
        // from childless nodes alone, so it never shows up in the results.
        const auto group = [](std::vector<restore::RestoreNode> children, const std::string& identity = "") {
            return restore::RestoreNode{true, Messages, identity, "", {}, std::move(children)};
        };
        selection_.SavedIdentities = {"Main", "Work"};
        // Work has no Accounts, unlike Main, so that narrowing by --only can leave one identity
        // with nothing to restore.
        selection_.Roots = {group({group({component(Messages, "Main"), component(Accounts, "Main")}, "Main"),
                                   group({component(Messages, "Work")}, "Work")}),
                            group({component(Favorites, "")})};
    }

    // Parses the arguments behind a fixed "--restore a.qvx" and applies them to the fixture's
    // archive and machine. An empty result means a refusal, whose text is then in refusal.
    std::optional<app::RestoreChoice> Choose(const std::vector<std::string>& arguments, std::string& refusal) const {
        std::vector<std::string> all{"--restore", "a.qvx"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const auto parsed = ParseCommandLine(all);
        EXPECT_TRUE(parsed.Options) << parsed.Error;
        // The app:: is needed: inside the fixture the bare name means the fixture class itself.
        return app::CommandLineRestoreChoice(*parsed.Options, selection_, present_, refusal);
    }

    restore::RestoreSelection selection_;
    // Ids first, then user names in the same order: "{M}" is main and "{H}" is Home. Main finds
    // its namesake when case is ignored, Work has none.
    const restore::PresentIdentities present_{{"{M}", "{H}"}, {"main", "Home"}};
};

TEST_F(CommandLineRestoreChoice, TheWizardsFirstOfferNarrowedByOnlyAndRepointedByMap) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Left empty where a case is about mappings; the loop then skips the comparison instead of
        // expecting no components.
        std::vector<std::string> components;
        std::vector<std::string> mappings;
        std::vector<std::string> unmapped;
    };
    // An unmapped identity stays in the tree, as Work/Messages does in the first case. With --only
    // accounts,FAVORITES nothing of Work is chosen, so it isn't reported as unmapped either. A
    // present identity takes one saved identity: Work=main claims "{M}", so Main loses its offered
    // target and becomes unmapped unless it is mapped elsewhere, as in the crosswise case.
    const Case cases[] = {
        {"as offered", {}, {"Main/Messages", "Main/Accounts", "Work/Messages", "/Favorites"}, {"Main>{M}"}, {"Work"}},
        {"only some components", {"--only", "accounts,FAVORITES"}, {"Main/Accounts", "/Favorites"}, {"Main>{M}"}, {}},
        {"the unmatched identity mapped", {"--map", "work=HOME"}, {}, {"Main>{M}", "Work>{H}"}, {}},
        {"mapped onto the namesake of another", {"--map", "Work=main"}, {}, {"Work>{M}"}, {"Main"}},
        {"both mapped crosswise", {"--map", "Work=main", "--map", "Main=Home"}, {}, {"Work>{M}", "Main>{H}"}, {}},
    };
    for (const Case& c : cases) {
        std::string refusal;
        const auto choice = Choose(c.arguments, refusal);
        ASSERT_TRUE(choice) << c.name << ": " << refusal;
        if (!c.components.empty()) {
            EXPECT_EQ(ChosenComponents(choice->Roots), c.components) << c.name;
        }
        EXPECT_EQ(MappingsOf(choice->Mappings), c.mappings) << c.name;
        EXPECT_EQ(choice->Unmapped, c.unmapped) << c.name;
    }
}

TEST_F(CommandLineRestoreChoice, AMapOfNamesNotThereOrGivenTwiceIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        const char* refusal;
    };
    // Names are matched without regard to case but quoted as typed: "WORK" repeats the saved name
    // Work, and "home" repeats the target Home. In both pairs the text names the later --map.
    const Case cases[] = {
        {{"--map", "Nobody=Home"},
         "--map \"Nobody=Home\": the archive holds no identity \"Nobody\" (it holds \"Main\", \"Work\")"},
        {{"--map", "Work=Nobody"},
         "--map \"Work=Nobody\": no identity here has the user name \"Nobody\" (there are \"main\", \"Home\")"},
        {{"--map", "Work=Home", "--map", "WORK=main"}, "\"WORK\" is mapped twice"},
        {{"--map", "Work=Home", "--map", "Main=home"}, "\"home\" already takes another saved identity"},
    };
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_FALSE(Choose(c.arguments, refusal));
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
    // The targets are known before the archive is opened.
    const auto parsed = ParseCommandLine({"--restore", "a.qvx", "--map", "Work=Nobody"});
    EXPECT_TRUE(app::MappingTargetsRefusal(*parsed.Options, present_));
    // Passes although the fixture's archive holds no "x": this check gets the present identities
    // but no selection, so it can judge targets alone, and HOME matches Home.
    EXPECT_FALSE(
        app::MappingTargetsRefusal(*ParseCommandLine({"--restore", "a.qvx", "--map", "x=HOME"}).Options, present_));
}

}  // namespace

#include "app/command_line/command_line_options.h"

#include "app/command_line/backup_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::CommandKind;
using app::ParseCommandLine;
using catalog::ComponentKind;

TEST(CommandLineOptions, ArgumentsBeginningWithTwoDashesAndShortHelpAreACommand) {
    EXPECT_TRUE(app::IsCommandLine({"--backup"}));
    EXPECT_TRUE(app::IsCommandLine({"--bogus"}));
    EXPECT_TRUE(app::IsCommandLine({"-h"}));
    EXPECT_TRUE(app::IsCommandLine({"--version"}));
    EXPECT_FALSE(app::IsCommandLine({}));
    EXPECT_FALSE(app::IsCommandLine({"-platform", "offscreen"}));
}

TEST(CommandLineOptions, CommandsAndTheirOptions) {
    const auto backup = ParseCommandLine({"--backup", "--identity", "Main", "--identity=anna", "--only",
                                          "messages, Address Book,MY DOCUMENTS", "--folder=/b", "--keep", "3"});
    ASSERT_TRUE(backup.Options) << backup.Error;
    EXPECT_EQ(backup.Options->Command, CommandKind::Backup);
    EXPECT_EQ(backup.Options->Identities, (std::vector<std::string>{"Main", "anna"}));
    EXPECT_EQ(
        backup.Options->Components,
        (std::vector<ComponentKind>{ComponentKind::Messages, ComponentKind::AddressBook, ComponentKind::MyDocuments}));
    EXPECT_EQ(backup.Options->Folder, "/b");
    EXPECT_EQ(backup.Options->Keep, 3);

    const auto list = ParseCommandLine({"--json", "--list"});
    ASSERT_TRUE(list.Options) << list.Error;
    EXPECT_EQ(list.Options->Command, CommandKind::List);
    EXPECT_TRUE(list.Options->Json);

    const auto verify = ParseCommandLine({"--verify", "a b.pak", "--password-stdin"});
    ASSERT_TRUE(verify.Options) << verify.Error;
    EXPECT_EQ(verify.Options->Archive, "a b.pak");
    EXPECT_TRUE(verify.Options->PasswordFromStdin);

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
    };
    for (const Case& c : cases) {
        const auto parsed = ParseCommandLine(c.arguments);
        EXPECT_FALSE(parsed.Options) << c.reason;
        EXPECT_NE(parsed.Error.find(c.reason), std::string::npos) << parsed.Error;
    }
}

// Checked leaves of a selection as "identity id/kind" ("/kind" for Common),
// counting only those whose every ancestor is checked.
std::vector<std::string> StagedItems(const std::vector<backup::BackupTreeNode>& nodes, bool above = true) {
    std::vector<std::string> items;
    for (const backup::BackupTreeNode& node : nodes) {
        const bool checked = above && node.Checked;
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
    auto select = [&](const std::vector<std::string>& arguments, std::vector<std::string>& unmatched) {
        std::vector<std::string> all{"--backup"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return app::CommandLineSelection(*ParseCommandLine(all).Options, ids, names, unmatched);
    };
    std::vector<std::string> unmatched;
    EXPECT_EQ(StagedItems(select({}, unmatched)).size(), 3u * 6u + 3u);

    EXPECT_EQ(StagedItems(select({"--identity", "ANNA", "--only", "Accounts,Favorites"}, unmatched)),
              (std::vector<std::string>{"{A}/Accounts", "{C}/Accounts", "/Favorites"}));
    EXPECT_TRUE(unmatched.empty());

    // Numbering stays that of the whole list: the unchecked identity keeps its place.
    const auto tree = select({"--identity", "boris", "--identity", "Nobody", "--only", "Signatures"}, unmatched);
    EXPECT_EQ(StagedItems(tree), (std::vector<std::string>{"{B}/Signatures"}));
    EXPECT_EQ(tree.front().Children.size(), 3u);
    EXPECT_EQ(unmatched, (std::vector<std::string>{"Nobody"}));

    unmatched.clear();
    EXPECT_TRUE(StagedItems(app::CommandLineSelection(*ParseCommandLine({"--backup", "--only", "Messages"}).Options, {},
                                                      {}, unmatched))
                    .empty());
}

}  // namespace

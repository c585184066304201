/*
 * Feeds the registry reader hive files that are cut off or malformed and checks that each one is
 * refused while its text stays as it was. A table pairs a whole file text with the line number and
 * message fragment the error must carry. One test writes each row into its own temporary prefix,
 * opens a key, and then compares the thrown text and the file on disk. A second test damages just
 * the machine hive and shows that the user hive still works.
 */
#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/hive_header.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using testsupport::ReadFile;

// Four lines of header; the first key line of each case is line 5 or later.
const std::string hiveHeader = testsupport::HiveHeader(testsupport::Hive::User);

// `line` counts from 1 over the whole file, header included. `message` is a fragment searched for
// in the error text, so the wording around it may vary.
struct DamagedCase {
    const char* what;
    std::string text;  // the whole file
    int line;
    const char* message;
};

std::string WithHeader(const std::string& body) {
    return hiveHeader + body;
}

const std::vector<DamagedCase>& DamagedCases() {
    static const std::vector<DamagedCase> cases = {
        {"cut inside a key line", WithHeader("\n[Software\\\\Fo"), 6, "cut short"},
        {"key line not closed", WithHeader("\n[Software\\\\Fo\n\"v\"=\"1\"\n"), 6, "key name is not closed"},
        {"cut inside a string", WithHeader("\n[K] 1\n\"name\"=\"abc"), 7, "cut short"},
        {"string not closed", WithHeader("\n[K] 1\n\"name\"=\"abc\n\"next\"=\"1\"\n"), 7, "not closed"},
        {"value name not closed", WithHeader("\n[K] 1\n\"v=1\n"), 7, "not closed"},
        {"unknown escape", WithHeader("\n[K] 1\n\"v\"=\"a\\qb\"\n"), 7, "bad escape \\q"},
        {"\\x without digits", WithHeader("\n[K] 1\n\"v\"=\"\\xg\"\n"), 7, "bad escape"},
        {"value before any key", WithHeader("\"v\"=\"1\"\n\n[K] 1\n"), 5, "outside any key"},
        {"bad hex digit", WithHeader("\n[K] 1\n\"a\"=dword:00000001\n\"v\"=hex:0g,00\n"), 8, "bad hex"},
        {"hex ends with a comma", WithHeader("\n[K] 1\n\"v\"=hex:00,\n"), 7, "bad hex"},
        {"continuation at the end", WithHeader("\n[K] 1\n\"v\"=hex:00,\\\n"), 8, "ends inside a value"},
        {"continuation into a key", WithHeader("\n[K] 1\n\"v\"=hex:00,\\\n[L] 1\n"), 8, "bad hex"},
        {"unknown type", WithHeader("\n[K] 1\n\"v\"=qword:1\n"), 7, "unknown value type"},
        {"bad dword", WithHeader("\n[K] 1\n\"v\"=dword:xyz\n"), 7, "bad dword"},
        {"text after a value", WithHeader("\n[K] 1\n\"v\"=\"1\" x\n"), 7, "after the value"},
        {"stray line", WithHeader("\n[K] 1\njunk\n"), 7, "unexpected line"},
        {"key listed twice", WithHeader("\n[K] 1\n\n[k] 2\n"), 8, "listed twice"},
        {"root listed twice", WithHeader("\n[] 1\n\n[] 2\n"), 8, "listed twice"},
        {"a root named by a separator", WithHeader("\n[\\\\] 1\n"), 6, "bad key name"},
        {"empty key name part", WithHeader("\n[A\\\\\\\\B] 1\n"), 6, "bad key name"},
        {"bytes that are not UTF-8", WithHeader("\n[K] 1\n\"v\"=\"\xff\"\n"), 7, "not UTF-8"},
        {"no signature", "REGEDIT4\n\n[K]\n", 1, "not a Wine registry file"},
        {"empty file", "", 1, "not a Wine registry file"},
    };
    return cases;
}

TEST(RegistryDamagedFile, IsRefusedWithFileAndLineAndNeverRewritten) {
    for (const DamagedCase& damaged : DamagedCases()) {
        SCOPED_TRACE(damaged.what);
        testsupport::TemporaryFolder folder;
        platform::WinePrefix prefix(folder.Path());
        std::ofstream(prefix.UserHive(), std::ios::binary) << damaged.text;

        TRegistry registry(prefix);
        try {
            // Asking to create the key must not turn an unreadable hive into a fresh one, so this
            // throws even with `true`.
            registry.OpenKey("K", true);
            ADD_FAILURE() << "accepted";
        } catch (const ERegistryError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(prefix.UserHive().string()), std::string::npos) << message;
            EXPECT_NE(message.find("line " + std::to_string(damaged.line) + ":"), std::string::npos) << message;
            EXPECT_NE(message.find(damaged.message), std::string::npos) << message;
        }
        // A failed load must not leave an empty hive behind: a later call has to fail too, not
        // answer that the key is missing.
        EXPECT_THROW(registry.KeyExists("K"), ERegistryError);
        registry.Flush();
        EXPECT_EQ(ReadFile(prefix.UserHive()), damaged.text);
    }
}

TEST(RegistryDamagedFile, LeavesTheOtherHiveUsable) {
    testsupport::TemporaryFolder folder;
    platform::WinePrefix prefix(folder.Path());
    std::ofstream(prefix.SystemHive(), std::ios::binary) << testsupport::HiveSignature() + "\n\n[K] 1\n\"v\"=\"cut";
    TRegistry registry(prefix);
    ASSERT_TRUE(registry.OpenKey("Software\\Fine", true));
    registry.WriteString("v", "1");
    registry.Flush();
    // The damage surfaces only from here on, when a key of the machine hive is opened; the calls
    // above went to the user hive.
    registry.RootKey = platform::registry::HKEY_LOCAL_MACHINE;
    EXPECT_THROW(registry.OpenKey("K", false), ERegistryError);
}

}  // namespace

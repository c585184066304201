/*
 * Checks which targets platform::ShellOpenUrl turns into a URL and which it refuses, and what
 * platform::ShellOpenFailureText tells the user when opening fails. Each test makes a prefix with
 * a Backups folder on drive C and runs a table of targets against it. The first compares whole
 * URLs, with std::nullopt for a refusal; the second looks for a part of the text.
 */
#include "platform/shell_open.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(ShellOpen, WebPagesMailAndPrefixFolders) {
    const testsupport::HandMadePrefix handMade;
    const std::filesystem::path prefix = handMade.Root();
    std::filesystem::create_directories(prefix / "drive_c" / "Backups");
    std::ofstream(prefix / "drive_c" / "tool.exe") << "MZ";

    struct Case {
        const char* target;
        std::optional<QString> url;
    };
    // The expected URL goes through dosdevices/c: and has the folder's real spelling, so
    // "c:\backups" must be matched to Backups without regard to case.
    const QString backups =
        QUrl::fromLocalFile(QString::fromStdString((prefix / "dosdevices/c:/Backups").string())).toString();
    const Case cases[] = {
        {"https://quorvex.example/backup", QString("https://quorvex.example/backup")},
        {"HTTP://quorvex.example/", QString("http://quorvex.example/")},
        {"mailto:support@quorvex.example", QString("mailto:support@quorvex.example")},
        {"support@quorvex.example", QString("mailto:support@quorvex.example")},
        {"C:\\Backups", backups},
        {"c:\\backups", backups},
        {"C:\\tool.exe", std::nullopt},  // a file, not a folder
        {"C:\\Missing", std::nullopt},
        {"file:///bin/sh", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"/bin", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& testCase : cases) {
        const auto url = platform::ShellOpenUrl(testCase.target);
        // Ending the test on a mismatch keeps testCase.url from being read below when it is empty.
        ASSERT_EQ(url.has_value(), testCase.url.has_value()) << testCase.target;
        if (url) {
            EXPECT_EQ(url->toString().toStdString(), testCase.url->toStdString()) << testCase.target;
        }
    }
}

TEST(ShellOpen, AFailureSaysWhatToOpenByHand) {
    const testsupport::HandMadePrefix handMade;
    const std::filesystem::path prefix = handMade.Root();
    std::filesystem::create_directories(prefix / "drive_c" / "Backups");
    // The failure text names the folder behind any links, so the expected path is resolved in the
    // same way.
    const std::string drive = std::filesystem::canonical(prefix / "drive_c").string();

    struct Case {
        const char* target;
        std::string said;  // a part of the text
    };
    // A path that is missing is told with both its Windows form and the host path.
    const Case cases[] = {
        {"https://quorvex.example/backup", "Open this address by hand:\n\nhttps://quorvex.example/backup"},
        {"support@quorvex.example", "Write to:\n\nsupport@quorvex.example"},
        {"C:\\Backups", "Open it by hand:\n\n" + drive + "/Backups"},
        {"C:\\Missing", "\"C:\\Missing\" does not exist on this machine (" + drive + "/Missing)"},
        {"file:///bin/sh", "\"file:///bin/sh\" cannot be opened"},
        {"", "no address for this command"},
    };
    for (const Case& testCase : cases) {
        const std::string text = platform::ShellOpenFailureText(testCase.target);
        EXPECT_NE(text.find(testCase.said), std::string::npos) << testCase.target << ": " << text;
    }
}

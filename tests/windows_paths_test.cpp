/*
 * Checks the mapping between Windows paths and host paths in both directions. The fixture builds a
 * prefix with folders whose names differ in case alone and with links for several devices, and the
 * tests compare the mapped paths with what lies on disk. Paths towards the host are expected to
 * run through the dosdevices link, not through its target. A path that cannot be mapped shows as
 * an empty path in one direction and as nullopt in the other.
 */
#include "platform/windows_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"
#include "support/wine_prefix_fixture.h"

namespace fs = std::filesystem;

namespace {

// A prefix laid out as Wine lays it out: c: a relative link to drive_c, d: an
// absolute link to a folder elsewhere, z: the host root.
class WindowsPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = handMade_.Root();
        other_ = handMade_.Folder() / "other";
        const fs::path driveC = prefix_ / "drive_c";
        fs::create_directories(driveC / "Users" / "Anna" / "My Documents");
        std::ofstream(driveC / "Users" / "Anna" / "My Documents" / "Report.TXT") << "r";
        // The first three can exist side by side only where the file system tells case apart. The
        // last is UTF-8 with a small a-umlaut, for matching beyond ASCII.
        for (const char* name : {"MIXED", "Mixed", "mixed", "\xC3\xA4rger"})
            fs::create_directories(driveC / name);
        fs::create_directories(other_ / "Data");
        handMade_.MapDevice("d:", other_);
        handMade_.MapDevice("z:", "/");
        // A port link among the drives: it must not be taken for a drive when a host path is
        // mapped.
        handMade_.MapDevice("com1", "/dev/null");
    }

    // The argument includes the colon, as in "c:", and the link is not resolved.
    fs::path Drive(const char* letter) const { return prefix_ / "dosdevices" / letter; }

    testsupport::HandMadePrefix handMade_;
    fs::path prefix_;
    fs::path other_;
};

TEST_F(WindowsPathsTest, MapsWindowsPathsOntoDrivesMatchingCaseLikeWine) {
    struct Case {
        const char* windows;
        const char* drive;
        const char* expected;  // below the drive's link
    };
    // Existing parts take their spelling on disk. An exact match wins, so mixed stays mixed;
    // otherwise the spelling first in byte order is taken, so MiXeD becomes MIXED. After a missing
    // part the rest stays as written, which is why Missing\USERS does not become Missing/Users.
    // Surplus ".." steps stop at the drive's root.
    const Case cases[] = {
        {"C:\\users\\anna\\my documents\\report.txt", "c:", "Users/Anna/My Documents/Report.TXT"},
        {"c:/USERS/Anna/New Folder\\x.txt", "c:", "Users/Anna/New Folder/x.txt"},
        {"C:\\.\\Users\\\\Anna\\", "c:", "Users/Anna"},
        {"C:\\Users\\Anna\\..\\..\\..\\..\\etc\\passwd", "c:", "etc/passwd"},
        {"C:\\mixed", "c:", "mixed"},
        {"C:\\MiXeD", "c:", "MIXED"},
        {"C:\\\xC3\x84RGER\\neu", "c:", "\xC3\xA4rger/neu"},
        {"C:\\Missing\\USERS", "c:", "Missing/USERS"},
        {"d:\\DATA\\file", "d:", "Data/file"},
        {"C:", "c:", ""},
        {"C:\\", "c:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        fs::path expected = Drive(c.drive);
        // Appending an empty path would add a trailing separator, and the comparison would then
        // fail for a bare drive.
        if (*c.expected)
            expected /= c.expected;
        EXPECT_EQ(platform::ToHostPath(c.windows), expected);
    }
}

TEST_F(WindowsPathsTest, LargeFoldersMatchCaseTheSameWay) {
    const fs::path big = prefix_ / "drive_c" / "Big";
    fs::create_directories(big);
    // Enough entries that a lookup asks for spellings instead of reading the folder.
    for (int index = 0; index < 1200; ++index)
        std::ofstream(big / ("padding-file-number-" + std::to_string(index)));
    for (const char* name : {"aB.txt", "Ab.Txt", "Report.TXT", "REPORT.txt", "longername.text", "\xC3\xA4rger.txt"})
        std::ofstream(big / name);

    // The small folder's rules hold here too: Ab.Txt and REPORT.txt come before their rivals in
    // byte order, Report.TXT is an exact match although REPORT.txt sorts earlier, and new-1.doc
    // does not exist and is kept as asked.
    const std::pair<const char*, const char*> cases[] = {
        {"ab.txt", "Ab.Txt"},
        {"report.txt", "REPORT.txt"},
        {"Report.TXT", "Report.TXT"},
        {"LongerName.Text", "longername.text"},
        {"\xC3\x84RGER.TXT", "\xC3\xA4rger.txt"},
        {"new-1.doc", "new-1.doc"},
    };
    for (const auto& [wanted, existing] : cases) {
        SCOPED_TRACE(wanted);
        EXPECT_EQ(platform::ToHostPath(std::string("C:\\big\\") + wanted), Drive("c:") / "Big" / existing);
    }
}

TEST_F(WindowsPathsTest, PathsWithoutAFixedDriveRootHaveNoHostPath) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL in the last path; as a plain C string it would end at C:\a, which
    // is valid. The ".." after the NUL must not rescue the path by removing the part that holds
    // it.
    for (const std::string& windows : {""s, "Users\\Anna"s, "\\Users"s, "\\\\server\\share\\x"s, "C:Users"s, "1:\\x"s,
                                       "CC:\\x"s, "C:\\a\0\\..\\b"s}) {
        SCOPED_TRACE(windows);
        EXPECT_TRUE(platform::ToHostPath(windows).empty());
    }
}

TEST_F(WindowsPathsTest, HostPathsGetTheDriveWithTheLongestTarget) {
    struct Case {
        fs::path host;
        std::optional<std::string> expected;
    };
    // z: targets the host root and so covers every path here; the longer target of c: or d: has to
    // win over it. Paths need not exist, and a drive's own root keeps its backslash.
    const Case cases[] = {
        {prefix_ / "drive_c" / "Users" / "Anna", "C:\\Users\\Anna"},
        {Drive("c:") / "Users", "C:\\Users"},
        {prefix_ / "drive_c", "C:\\"},
        {prefix_ / "drive_c" / "New" / "Not Yet", "C:\\New\\Not Yet"},
        {other_ / "Data", "D:\\Data"},
        {"/usr/bin", "Z:\\usr\\bin"},
        {"/", "Z:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(platform::ToWindowsPath(c.host), c.expected);
    }
}

TEST_F(WindowsPathsTest, HostPathsNoDriveCanNameAreRefused) {
    // Removes the link itself and not the host root it points to.
    fs::remove(Drive("z:"));
    EXPECT_EQ(platform::ToWindowsPath("/usr/bin"), std::nullopt);
    // c: covers this path, but the backslash in the name would read as a separator in a Windows
    // path.
    EXPECT_EQ(platform::ToWindowsPath(prefix_ / "drive_c" / "a\\b"), std::nullopt);
}

TEST_F(WindowsPathsTest, RoundTripReachesTheSameFile) {
    const fs::path report = prefix_ / "drive_c" / "Users" / "Anna" / "My Documents" / "Report.TXT";
    const std::optional<std::string> windows = platform::ToWindowsPath(report);
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, "C:\\Users\\Anna\\My Documents\\Report.TXT");
    // The mapped path runs through dosdevices and the original through drive_c, so the files are
    // compared and not the texts.
    EXPECT_TRUE(fs::equivalent(platform::ToHostPath(*windows), report));
}

}  // namespace

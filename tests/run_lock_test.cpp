// The lock a run holds in the folders it works on: taken without waiting,
// refused while another holds it (another process or another open in this
// one alike), all or nothing, and given back, its file removed, when it goes.

#include "platform/run_lock.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(RunLock, ASecondRunOnAnyOfTheFoldersIsRefusedUntilTheFirstEnds) {
    testsupport::TemporaryFolder work;
    const fs::path prefix = work.Path() / "prefix";
    const fs::path backups = work.Path() / "backups";
    const fs::path other = work.Path() / "other";
    for (const fs::path& folder : {prefix, backups, other})
        fs::create_directories(folder);

    std::optional<platform::RunLock> first(std::in_place, std::vector<fs::path>{prefix, backups});
    ASSERT_TRUE(first->Held());
    struct stat status {};
    ASSERT_EQ(::stat((prefix / platform::kRunLockFileName).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    struct Case {
        const char* name;
        std::vector<fs::path> folders;
        fs::path busy;  // empty: taken
    };
    const Case cases[] = {
        {"the same prefix", {prefix, other}, prefix},
        {"the same backup folder", {other, backups}, backups},
        {"the same folder by another path", {backups / ".." / "prefix"}, backups / ".." / "prefix"},
        {"other folders only", {other}, {}},
        {"one folder named twice", {other, other}, {}},
        {"a folder that cannot hold a lock file", {work.Path() / "missing"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::RunLock second(c.folders);
        EXPECT_EQ(second.Held(), c.busy.empty());
        EXPECT_EQ(second.BusyFolder(), c.busy);
    }
    EXPECT_TRUE(platform::RunLock({other}).Held()) << "a refused lock keeps none of the folders it had taken";

    platform::RunLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(platform::RunLock({prefix}).Held()) << "a moved lock is still held";
    moved = platform::RunLock();
    EXPECT_FALSE(fs::exists(prefix / platform::kRunLockFileName)) << "the lock file goes with its run";
    EXPECT_TRUE(platform::RunLock({prefix, backups}).Held()) << "free again once the first has gone";
}

}  // namespace

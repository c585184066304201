// Which help collection the windows' language opens, and the writable copy
// that the help engine works on.

#include "app/help_collection.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::UiLanguage;

TEST(HelpCollection, TheLanguagesOwnCollectionOrElseTheEnglishOne) {
    testsupport::TemporaryFolder shipped;
    const fs::path english = shipped.Path() / "backup.qhc";
    const fs::path russian = shipped.Path() / "backup_ru.qhc";
    testsupport::WriteFile(english, "en");
    EXPECT_EQ(app::HelpCollectionIn(english, UiLanguage::Russian), english);  // none installed
    testsupport::WriteFile(russian, "ru");
    EXPECT_EQ(app::HelpCollectionIn(english, UiLanguage::Russian), russian);
    EXPECT_EQ(app::HelpCollectionIn(english, UiLanguage::English), english);
    fs::remove(english);
    EXPECT_EQ(app::HelpCollectionIn(english, UiLanguage::Russian), russian);
}

// Both languages' collections lie in one folder and are copied into one cache
// folder: a new version of one must renew that one's copy and full-text index,
// whichever language was opened first.
TEST(HelpCollection, EachCopyFollowsItsOwnDocumentation) {
    testsupport::TemporaryFolder shipped;
    testsupport::TemporaryFolder cache;
    for (const char* name : {"backup.qhc", "backup.qch", "backup_ru.qhc", "backup_ru.qch"})
        testsupport::WriteFile(shipped.Path() / name, name);
    const fs::path english = shipped.Path() / "backup.qhc";
    const fs::path russian = shipped.Path() / "backup_ru.qhc";
    ASSERT_EQ(app::WritableHelpCollection(english, cache.Path()), cache.Path() / "backup.qhc");
    ASSERT_EQ(app::WritableHelpCollection(russian, cache.Path()), cache.Path() / "backup_ru.qhc");
    fs::create_directories(cache.Path() / ".backup" / "fts");
    fs::create_directories(cache.Path() / ".backup_ru" / "fts");

    testsupport::WriteFile(shipped.Path() / "backup_ru.qch", "the Russian documentation, a new version");
    ASSERT_TRUE(app::WritableHelpCollection(english, cache.Path()));
    EXPECT_TRUE(fs::exists(cache.Path() / ".backup"));  // the English one did not change
    ASSERT_TRUE(app::WritableHelpCollection(russian, cache.Path()));
    EXPECT_FALSE(fs::exists(cache.Path() / ".backup_ru"));
    EXPECT_EQ(testsupport::ReadFile(cache.Path() / "backup_ru.qch"), "the Russian documentation, a new version");
}

TEST(HelpCollection, NoCopyOfAMissingCollection) {
    testsupport::TemporaryFolder cache;
    EXPECT_FALSE(app::WritableHelpCollection(cache.Path() / "absent" / "backup.qhc", cache.Path() / "help"));
}

}  // namespace

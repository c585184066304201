/*
 * Checks where the prefix folder is taken from and which hive paths follow from it, changing the
 * process's environment and current prefix on the way.
 */
#include "platform/wine_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(WinePrefix, FollowsWineprefixElseHomeWine) {
    setenv("WINEPREFIX", "/some/prefix", 1);
    EXPECT_EQ(platform::DefaultPrefixFolder(), "/some/prefix");
    // An empty value counts as unset, so HOME decides.
    setenv("WINEPREFIX", "", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::DefaultPrefixFolder(), "/home/someone/.wine");
}

TEST(WinePrefix, HivesLiveInTheRoot) {
    platform::SetCurrentPrefix("/p");
    EXPECT_EQ(platform::CurrentPrefix().UserHive(), "/p/user.reg");
    EXPECT_EQ(platform::CurrentPrefix().SystemHive(), "/p/system.reg");
    EXPECT_FALSE(platform::CurrentPrefix().Exists());
}

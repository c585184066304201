#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folderTemplate[] = "/tmp/qvx-secret-XXXXXX";
        folder = mkdtemp(folderTemplate);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    platform::SecretStore Store(const char* salt = "store.salt") const
    {
        return platform::SecretStore(folder / "store.pwd", folder / salt);
    }
    std::string Sealed() const
    {
        std::ifstream stream(folder / "store.pwd", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
};

}  // namespace

TEST_F(SecretStoreTest, KeepsTheSecretSealed)
{
    EXPECT_FALSE(Store().Load().has_value());
    ASSERT_TRUE(Store().Save("Pass word 1"));
    EXPECT_EQ(Store().Load(), "Pass word 1");
    EXPECT_EQ(Sealed().find("Pass word 1"), std::string::npos);
    ASSERT_TRUE(Store().Save("second"));
    EXPECT_EQ(Store().Load(), "second");
    ASSERT_TRUE(Store().Remove());
    EXPECT_FALSE(Store().Load().has_value());
    EXPECT_TRUE(Store().Remove());
}

TEST_F(SecretStoreTest, OpensNothingUnderAnotherSaltOrWhenChanged)
{
    ASSERT_TRUE(Store().Save("secret"));
    EXPECT_FALSE(Store("other.salt").Load().has_value()) << "a fresh salt must not open the sealed file";

    std::string sealed = Sealed();
    for (std::size_t index : {std::size_t{0}, sealed.size() / 2, sealed.size() - 1}) {
        std::string damaged = sealed;
        damaged[index] = static_cast<char>(damaged[index] ^ 0x01);
        std::ofstream(folder / "store.pwd", std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_FALSE(Store().Load().has_value()) << "byte " << index;
    }
    std::ofstream(folder / "store.pwd", std::ios::binary | std::ios::trunc) << sealed.substr(0, 10);
    EXPECT_FALSE(Store().Load().has_value());
}

TEST_F(SecretStoreTest, SaveFailsWhereNothingCanBeWritten)
{
    const platform::SecretStore store(folder / "missing" / "store.pwd", folder / "missing" / "store.salt");
    EXPECT_FALSE(store.Save("secret"));
}

TEST(MachineId, ThisMachineHasOne)
{
    EXPECT_FALSE(platform::MachineId().empty());
}

#pragma once

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

// Permission bits do not stop root, so as root the work runs with the file
// rights of nobody (setfsuid drops root's override of them), over a tree
// handed to nobody. The rights are the calling thread's alone: a worker
// thread keeps root's.
class FileRightsOfNobody {
public:
    explicit FileRightsOfNobody(const std::filesystem::path& tree) {
        if (::geteuid() != 0)
            return;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
            EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        EXPECT_EQ(::chown(tree.c_str(), kNobody, kNobody), 0);
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
    }
    ~FileRightsOfNobody() {
        if (::geteuid() != 0)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FileRightsOfNobody(const FileRightsOfNobody&) = delete;
    FileRightsOfNobody& operator=(const FileRightsOfNobody&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
};

}  // namespace testsupport

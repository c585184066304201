#include "platform/registry/hive_file.h"

#include "platform/registry/hive_parser.h"
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::registry {

namespace {

[[noreturn]] void FailFile(const std::string& what, const std::filesystem::path& file, int error) {
    throw ERegistryError(what + " \"" + file.string() + "\": " + std::strerror(error));
}

}  // namespace

std::shared_ptr<Hive> ReadHiveFile(const std::filesystem::path& file, const std::string& defaultHeader) {
    auto hive = std::make_shared<Hive>(file, defaultHeader);
    int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return hive;
        FailFile("Cannot read the registry file", file, errno);
    }
    struct stat status {};
    fstat(descriptor, &status);
    // One spare byte, so reaching the end needs no growth (and no copy) of a
    // file that kept its size.
    std::string text;
    text.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == text.size())
            text.resize(text.size() * 2);
        ssize_t got = read(descriptor, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int error = errno;
            close(descriptor);
            FailFile("Cannot read the registry file", file, error);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    close(descriptor);
    text.resize(filled);

    HiveParser::Parse(*hive, std::move(text), StampOf(status));
    return hive;
}

void ReplaceFile(const std::filesystem::path& file, const std::string& contents) {
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        FailFile("Cannot write the registry file", file, errno);

    auto fail = [&](int error) {
        close(descriptor);
        unlink(temporary.c_str());
        FailFile("Cannot write the registry file", file, error);
    };
    struct stat existing {};
    mode_t mode = stat(file.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    if (fchmod(descriptor, mode) != 0)
        fail(errno);
    std::size_t written = 0;
    while (written < contents.size()) {
        ssize_t put = write(descriptor, contents.data() + written, contents.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            fail(errno);
        written += static_cast<std::size_t>(put);
    }
    if (fsync(descriptor) != 0)
        fail(errno);
    if (close(descriptor) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        FailFile("Cannot write the registry file", file, error);
    }
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        FailFile("Cannot write the registry file", file, error);
    }
}

}  // namespace platform::registry

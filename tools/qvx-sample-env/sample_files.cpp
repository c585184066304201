/*
 * Fills a new prefix with drives, message stores, an address book and documents. WriteSampleFiles
 * lays out the drive links first; everything after that is named by Windows path and reaches the
 * disk through platform::ToHostPath, so the links must exist and the prefix must be the current
 * one. Contents come from seeded generators, not from a clock or the system. A failure ends the
 * work with an exception and leaves the files written so far.
 */
#include "sample_files.h"

#include "platform/file_attributes.h"
#include "platform/windows_paths.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace sampleenv {

namespace {

// Creates missing parent folders and replaces an existing file. Binary mode keeps the CR LF pairs
// in the contents as they are.
void WriteFile(const std::string& windowsPath, const std::string& contents) {
    const auto hostPath = platform::ToHostPath(windowsPath);
    std::filesystem::create_directories(hostPath.parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Flushing first brings out errors of buffered data; a file that could not be opened fails
    // here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + hostPath.string());
}

void MakeFolder(const std::string& windowsPath) {
    std::filesystem::create_directories(platform::ToHostPath(windowsPath));
}

void SetAttributes(const std::string& windowsPath, uint32_t attributes) {
    if (!platform::SetFileAttributes(windowsPath, attributes))
        throw std::runtime_error("cannot set the attributes of " + windowsPath);
}

// Deterministic words, so every run makes the same files.
class TextSource {
public:
    explicit TextSource(uint32_t seed) : state_(seed) {}
    const char* Word() {
        static const char* const kWords[] = {"meeting",  "report",   "invoice", "weekend",  "project", "schedule",
                                             "budget",   "garden",   "travel",  "family",   "photos",  "server",
                                             "update",   "review",   "thanks",  "tomorrow", "office",  "order",
                                             "delivery", "question", "answer",  "draft",    "summary", "contract"};
        // Wraps at 32 bits. The word is chosen from the upper half of the state, since the low
        // bits of such a generator repeat after short cycles.
        state_ = state_ * 1664525u + 1013904223u;
        return kWords[(state_ >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    uint32_t Next() {
        // Advances the same state as Word, so the order of calls shapes the text. The shift leaves
        // a 24-bit value.
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    uint32_t state_;
};

// The header fields follow from the message number: number 30 gives sender13, day 3 and minute 40.
// The body has 5 to 34 lines of 6 to 13 words, with a line break in place of the space after the
// last word.
std::string MessageText(TextSource& source, const std::string& owner, unsigned number) {
    std::string subject = std::string(source.Word()) + " " + source.Word();
    std::string text = "From: sender" + std::to_string(number % 17) + "@example.org\r\nTo: " + owner +
                       "\r\nSubject: " + subject + "\r\nDate: Mon, " + std::to_string(1 + number % 28) +
                       " Mar 2004 10:" + std::to_string(10 + number % 50) + ":00 +0300\r\nMessage-ID: <" +
                       std::to_string(number) + "." + std::to_string(source.Next()) +
                       "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    const unsigned lines = 5 + source.Next() % 30;
    for (unsigned line = 0; line < lines; ++line) {
        const unsigned words = 6 + source.Next() % 8;
        for (unsigned word = 0; word < words; ++word)
            text += std::string(source.Word()) + (word + 1 < words ? " " : "\r\n");
    }
    return text;
}

// A message store file: the store's signature, a zeroed header and messages
// until the size is reached.
std::string StoreFile(bool folderList, std::size_t size, uint32_t seed, const std::string& owner) {
    // Listed byte by byte because one of them is zero, where a plain string literal would end. The
    // fifth byte alone depends on folderList.
    std::string data = {'\xCF', '\xAD', '\x12', '\xFE', folderList ? '\xC6' : '\xC5',
                        '\xFD', '\x74', '\x6F', '\x66', '\xE3',
                        '\xD1', '\x11', '\x9A', '\x4E', '\x00',
                        '\xC0', '\x4F', '\xA3', '\x09', '\xD4'};
    // The header is 9404 bytes long, signature included.
    data.resize(0x24BC, '\0');
    TextSource source(seed);
    for (unsigned number = 1; data.size() < size; ++number)
        data += MessageText(source, owner, number);
    // Cuts the last message off at the exact size. With size 0x24BC, as for Offline.dbx, the loop
    // adds no message and the header is the whole file.
    data.resize(size);
    return data;
}

std::string BinaryData(std::size_t size, uint32_t seed) {
    TextSource source(seed);
    std::string data(size, '\0');
    for (auto& byte : data)
        byte = static_cast<char>(source.Next() & 0xFF);
    return data;
}

std::string Shortcut(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

void WriteStores(const SampleLayout& layout) {
    // Runs on across files and identities, so the stores differ from one another: the first
    // identity with a store root uses 1 to 5, the next 6 to 10. A store added in between shifts
    // the seeds after it.
    uint32_t seed = 1;
    for (const auto& identity : kIdentities) {
        if (!identity.HasStoreRoot)
            continue;
        const std::string root = layout.StoreRoot(identity);
        constexpr std::size_t kMegabyte = 1024 * 1024;
        WriteFile(root + "\\Folders.dbx", StoreFile(true, 40 * 1024, seed++, identity.UserName));
        WriteFile(root + "\\Inbox.dbx",
                  StoreFile(false, identity.InboxMegabytes * kMegabyte, seed++, identity.UserName));
        WriteFile(root + "\\Sent Items.dbx", StoreFile(false, 300 * 1024, seed++, identity.UserName));
        WriteFile(root + "\\Offline.dbx", StoreFile(false, 0x24BC, seed++, identity.UserName));
        WriteFile(root + "\\Deleted Items.dbx", StoreFile(false, 90 * 1024, seed++, identity.UserName));
        WriteFile(root + "\\cleanup.log", "2004-03-01 10:00:00 Compacting Inbox.dbx\r\n");
    }
}

void WriteDocuments(const SampleLayout& layout) {
    const std::string documents = layout.Documents();
    WriteFile(documents + "\\signature.txt", "Sent from the sample environment\r\n");
    WriteFile(documents + "\\Letters\\2004\\March\\letter to the bank.txt",
              "Dear Sirs,\r\nplease find enclosed...\r\n");
    WriteFile(documents + "\\Letters\\draft.txt", "Unfinished.\r\n");
    WriteFile(documents + "\\Projects\\Alpha\\notes.txt", "Alpha notes\r\n");
    WriteFile(documents + "\\Projects\\Alpha\\data.bin", BinaryData(200 * 1024, 77));
    // Needs a call of its own, as the other folders come into being through the files in them.
    MakeFolder(documents + "\\Empty Folder");
    WriteFile(documents + "\\read-only.txt", "Nobody may change this.\r\n");
    WriteFile(documents + "\\hidden.txt", "Out of sight.\r\n");
    // The literal is split before 1.txt because a hex escape takes in the hex digits that follow
    // it, and the 1 would become part of \x96.
    WriteFile(documents +
                  "\\\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x84\x96"
                  "1.txt",
              "Non-ASCII name\r\n");
    // Attributes are set once the files exist and have their contents.
    SetAttributes(documents + "\\read-only.txt", platform::FILE_ATTRIBUTE_READONLY);
    SetAttributes(documents + "\\hidden.txt", platform::FILE_ATTRIBUTE_HIDDEN);

    const std::string favorites = layout.Favorites();
    WriteFile(favorites + "\\Wine HQ.url", Shortcut("https://www.winehq.org/"));
    WriteFile(favorites + "\\Links\\Example.url", Shortcut("https://example.org/"));
    WriteFile(favorites + "\\News\\Daily\\Example News.url", Shortcut("https://news.example.org/"));
}

}  // namespace

// Expects prefixRoot to be the current prefix and to hold no drive links yet, since creating a
// link that exists throws.
void WriteSampleFiles(const std::filesystem::path& prefixRoot, const SampleLayout& layout) {
    std::filesystem::create_directories(prefixRoot / "drive_c");
    std::filesystem::create_directories(prefixRoot / "dosdevices");
    // The target is relative to dosdevices, so the link still holds when the whole prefix is
    // moved.
    std::filesystem::create_directory_symlink("../drive_c", prefixRoot / "dosdevices" / "c:");
    std::filesystem::create_directory_symlink("/", prefixRoot / "dosdevices" / "z:");

    MakeFolder("C:\\windows\\system32");
    MakeFolder("C:\\windows\\temp");
    MakeFolder(layout.Profile() + "\\Temp");
    MakeFolder(layout.Profile() + "\\Desktop");
    WriteStores(layout);
    // The explicit length of 16 keeps the zero byte inside; without it the string would end after
    // ten bytes.
    const std::string addressBookSignature("\x9C\xCB\xCB\x8D\x13\x75\xD2\x11\x91\x58\x00\xC0\x4F\x79\x56\xA4", 16);
    WriteFile(layout.AddressBook(), addressBookSignature + BinaryData(64 * 1024, 5));
    WriteDocuments(layout);
}

}  // namespace sampleenv

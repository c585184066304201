// cabcorpus: writes a corpus shaped like a staged backup for the cabinet
// benchmark: text-like files, mail-store-like files of repetitive records
// with headers, and incompressible files, about SIZE megabytes in all.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A xorshift generator: the same seed gives the same sequence, so the corpus can be made again.
class Random {
public:
    // A state of zero would stay zero for good, so the added 1 keeps seed 0 usable. The product
    // wraps at 64 bits.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to limit - 1; limit must not be zero, since it is the divisor.
    std::size_t Below(std::size_t limit) { return static_cast<std::size_t>(Next() % limit); }

private:
    std::uint64_t state_;
};

const char* const kWords[] = {
    "the",    "backup", "message", "folder",  "account", "server", "mail",     "identity", "restore", "archive",
    "and",    "of",     "to",      "meeting", "report",  "please", "attached", "regards",  "thanks",  "project",
    "window", "list",   "record",  "sent",    "inbox",   "draft",  "today",    "tomorrow", "review",  "address",
};
// Taken from the table, so it follows when words are added; the words drawn then change as well.
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string Sentence(Random& random, std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        if (i)
            text += ' ';
        text += kWords[random.Below(kWordCount)];
    }
    return text;
}

// Writes whole lines of 6 to 17 words until size is reached, so the file may run over by part of a
// line. Size 0 leaves an empty file.
void WriteText(const std::filesystem::path& path, std::size_t size, Random& random) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    for (std::size_t written = 0; written < size;) {
        chunk = Sentence(random, 6 + random.Below(12)) + ".\r\n";
        out << chunk;
        written += chunk.size();
    }
}

// Like WriteText, this finishes its last record and may exceed size. Message numbers start again
// at 1 in each store.
void WriteMailStore(const std::filesystem::path& path, std::size_t size, Random& random) {
    std::ofstream out(path, std::ios::binary);
    std::uint64_t number = 0;
    for (std::size_t written = 0; written < size;) {
        std::string record = "\x01\x02\x03\x04MSGREC";
        record += "From: user" + std::to_string(random.Below(50)) + "@example.org\r\n";
        record += "To: team" + std::to_string(random.Below(20)) + "@example.org\r\n";
        record += "Subject: " + Sentence(random, 4) + "\r\n";
        // The day lies within 1 to 28 and the minute within 10 to 59, so the minute needs no
        // padding.
        record += "Date: Mon, " + std::to_string(1 + random.Below(28)) +
                  " Mar 2004 10:" + std::to_string(10 + random.Below(50)) + ":00 +0300\r\n";
        record += "Message-ID: <" + std::to_string(++number) + ".qvx@example.org>\r\n";
        record += "X-Mailer: Microsoft Outlook Express 6.00.2800.1106\r\n\r\n";
        for (std::size_t line = 0, lines = 3 + random.Below(20); line < lines; ++line)
            record += Sentence(random, 8 + random.Below(6)) + "\r\n";
        // The count form of append is needed, because a string literal would be taken to end at
        // its first NUL.
        record.append(64, '\0');
        out << record;
        written += record.size();
    }
}

void WriteRandom(const std::filesystem::path& path, std::size_t size, Random& random) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, '\0');
    // Unlike the other writers this one hits size exactly: for 100000 bytes it writes 65536 and
    // then 34464, though written itself ends at 131072.
    for (std::size_t written = 0; written < size; written += block.size()) {
        // The block length is a multiple of 8, so the eight bytes of a value stay within it.
        for (std::size_t i = 0; i < block.size(); i += 8) {
            const std::uint64_t value = random.Next();
            for (int b = 0; b < 8; ++b)
                block[i + b] = static_cast<char>(value >> (8 * b));
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cabcorpus FOLDER SIZE-IN-MB\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The shift turns megabytes into bytes. Text that is no number gives 0, and the files then
    // come out empty.
    const std::size_t total = std::strtoull(argv[2], nullptr, 10) << 20;
    // Creates the folder as well as docs; the streams opened below do not create folders.
    std::filesystem::create_directories(folder / "docs");
    // One generator serves the writers in turn, so changing a file's size or the order changes the
    // contents of the files after it.
    Random random(20040301);
    // Four tenths mail stores, three tenths text, three tenths incompressible.
    const std::size_t stores = total * 4 / 10, text = total * 3 / 10, noise = total - stores - text;
    for (int i = 0; i < 8; ++i)
        WriteMailStore(folder / ("0_store" + std::to_string(i) + ".dbx"), stores / 8, random);
    for (int i = 0; i < 60; ++i)
        WriteText(folder / "docs" / ("note" + std::to_string(i) + ".txt"), text / 60, random);
    for (int i = 0; i < 6; ++i)
        WriteRandom(folder / "docs" / ("photo" + std::to_string(i) + ".jpg"), noise / 6, random);
    std::printf("%s\n", folder.string().c_str());
    return 0;
}

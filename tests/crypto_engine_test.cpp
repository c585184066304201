/*
 * Drives file encryption and decryption through real files in a temporary folder, judging a call
 * by its return value, where zero means failure, by the error text and failure kind, and by the
 * names left in the folder. Repeatable pseudo-random input is encrypted, then opened as written,
 * changed, cut short, extended or with altered header fields. Progress arrives through a plain
 * function into globals, which the fixture resets before each of its tests along with the
 * registered callback. The last two tests parse the header directly and run the command line tool
 * on the same format.
 */
#include "platform/crypto/crypt_engine.h"
#include "platform/crypto/crypt_header.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::CryptDecryptFile;
using platform::CryptEncryptFile;
using platform::CryptLastError;
using platform::CryptSetCallbackProgress;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t Chunk = platform::crypto::DefaultChunkSize;
constexpr std::size_t Header = platform::crypto::HeaderSize;
// Bytes that each sealed chunk gains over its plaintext, the final one included. A file of Chunk +
// 1 bytes therefore seals to 66 + (Chunk + 17) + (1 + 17) bytes.
constexpr std::size_t ChunkTag = 17;
constexpr const char* Password = "correct horse";

// A temporary folder that names its files as the engine takes them, and lists
// what is left in it.
class WorkFolder : public testsupport::TemporaryFolder {
public:
    WorkFolder() : TemporaryFolder("crypto-engine") {}
    // The string is returned by value, so a c_str() taken from it lasts only to the end of that
    // statement. Name the string first when the pointer must live longer, as UnusableArgumentsFail
    // does for its case table.
    std::string operator/(const std::string& name) const { return (Path() / name).string(); }

    // Every name in the folder: shows leftovers of a failed run.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// A linear congruential generator with a fixed seed, so a size gives the same bytes on every run
// and a shorter result is a prefix of a longer one. The unsigned state wraps modulo 2^32, and bits
// 16 to 23 become the output because the low bits of such a generator repeat quickly. The first
// state is 3554416254, which gives the byte 220.
Bytes PatternBytes(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stream buffer iterators take the bytes raw, with no whitespace skipped. A file that cannot be
// opened also reads as empty, so a test expecting empty content needs another check, such as
// Names(), to tell the two apart.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The progress callback is a plain function, as the library wants it; what it
// saw goes into these.
std::vector<std::pair<std::int32_t, std::int32_t>> progressCalls;
// A negative value means that RecordProgress does not stop the run.
std::int32_t stopAtPosition = -1;

// Answers 0 to stop and -1 to go on. The position is compared with >=, because positions advance
// in jumps: with stopAtPosition 50, reports of 49 and then 74 stop at 74. The call is recorded
// before the decision, so the stopping call is in the list too.
std::int32_t RecordProgress(std::int32_t scale, std::int32_t position) {
    progressCalls.emplace_back(scale, position);
    return stopAtPosition >= 0 && position >= stopAtPosition ? 0 : -1;
}

// The callback is registered without a handle and so outlives a single call. It is cleared on both
// sides of a test, so that neither an earlier registration nor this one reaches a test that did
// not ask for it.
class CryptEngine : public ::testing::Test {
protected:
    void SetUp() override {
        progressCalls.clear();
        stopAtPosition = -1;
        CryptSetCallbackProgress(nullptr, 100);
    }
    void TearDown() override { CryptSetCallbackProgress(nullptr, 100); }

    WorkFolder folder;
};

}  // namespace

TEST_F(CryptEngine, RoundTripsEverySizeAroundTheChunkBoundaries) {
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {"empty", 0},
        {"one byte", 1},
        {"chunk less one", Chunk - 1},
        {"exactly one chunk", Chunk},
        {"chunk and one", Chunk + 1},
        {"several chunks", 5 * Chunk + 4321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain = PatternBytes(c.size);
        WriteFile(folder / "plain", plain);
        ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password), 0);

        // Full chunks, then a shorter final one (empty when the size is a
        // multiple of the chunk), each with its tag.
        const Bytes sealed = ReadFile(folder / "sealed");
        // Integer division plus one for the final chunk: 0 and Chunk - 1 bytes give 1 chunk, Chunk
        // gives 2 with the last one empty, and 5 * Chunk + 4321 gives 6.
        const std::size_t chunks = c.size / Chunk + 1;
        EXPECT_EQ(sealed.size(), Header + c.size + chunks * ChunkTag);
        // No stretch of the sealed file may equal the first 16 plaintext bytes. Smaller cases are
        // left out because begin() + 16 would pass the end of the vector, and a one-byte pattern
        // would turn up by chance.
        if (c.size >= 16) {
            EXPECT_EQ(std::search(sealed.begin(), sealed.end(), plain.begin(), plain.begin() + 16), sealed.end());
        }

        ASSERT_NE(CryptDecryptFile((folder / "sealed").c_str(), (folder / "opened").c_str(), Password), 0);
        EXPECT_TRUE(ReadFile(folder / "opened") == plain);
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"plain", "sealed", "opened"}));
        // With this name gone, the next case can only find an output that its own decryption made.
        fs::remove(folder / "opened");
    }
}

TEST_F(CryptEngine, SameFileAndPasswordEncryptDifferentlyEachTime) {
    WriteFile(folder / "plain", PatternBytes(1000));
    ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "a").c_str(), Password), 0);
    ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "b").c_str(), Password), 0);
    const Bytes a = ReadFile(folder / "a");
    const Bytes b = ReadFile(folder / "b");
    // The sealed length depends only on the plaintext length, here 66 + 1000 + 17 = 1083 for both.
    // Equal sizes also keep the three-iterator std::equal below within b; it compares the 16 salt
    // bytes at offsets 26 to 41.
    ASSERT_EQ(a.size(), b.size());
    // Salt and stream header are fresh, so everything after the parameters differs.
    EXPECT_FALSE(std::equal(a.begin() + 26, a.begin() + 42, b.begin() + 26));
    EXPECT_NE(a, b);
}

TEST_F(CryptEngine, OnlyThisAccountMayOpenWhatItWrites) {
    const mode_t savedMask = ::umask(0);  // the widest files the umask would let through
    WriteFile(folder / "plain", PatternBytes(1000));
    const bool encrypted = CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password) != 0;
    const bool decrypted = CryptDecryptFile((folder / "sealed").c_str(), (folder / "opened").c_str(), Password) != 0;
    ::umask(savedMask);
    // The mask belongs to the whole process, so the results are held in variables and asserted
    // only after it is restored. An ASSERT placed earlier would return with the mask still 0 for
    // later tests.
    ASSERT_TRUE(encrypted && decrypted);
    for (const char* name : {"sealed", "opened"})
        EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
}

// One encrypted file of three chunks, and every way a file given to decryption
// can be wrong. Each must fail and leave nothing beside the source.
class HostileInput : public CryptEngine {
protected:
    // Runs once for the suite, so its tests share one encryption. Both texts are copied to the
    // heap because the origin folder is local to this function. The tests only read them and make
    // a copy before changing a byte.
    static void SetUpTestSuite() {
        WorkFolder origin;
        plainText = new Bytes(PatternBytes(2 * Chunk + 5000));
        WriteFile(origin / "plain", *plainText);
        ASSERT_NE(CryptEncryptFile((origin / "plain").c_str(), (origin / "sealed").c_str(), Password), 0);
        sealedText = new Bytes(ReadFile(origin / "sealed"));
    }
    static void TearDownTestSuite() {
        delete plainText;
        delete sealedText;
    }

    // Refused, saying why: the detail shows which check fired.
    void ExpectRefused(const Bytes& input, const char* password, const std::string& detail) {
        // The folder must hold nothing but input when this returns, so a caller that made other
        // files has to remove them first. It can be called repeatedly in one test, since input is
        // overwritten. The failure kind is worked out from the expected detail: a new detail
        // counts as Damaged unless it is added to the choice below.
        WriteFile(folder / "input", input);
        EXPECT_EQ(CryptDecryptFile((folder / "input").c_str(), (folder / "output").c_str(), password), 0);
        EXPECT_EQ(std::string(CryptLastError()), detail);
        // Only a first chunk that does not authenticate reads as a wrong password.
        const platform::CryptFailure kind =
            detail == "wrong password or damaged header"     ? platform::CryptFailure::WrongPassword
            : detail == "no source, destination or password" ? platform::CryptFailure::Other
                                                             : platform::CryptFailure::Damaged;
        EXPECT_EQ(platform::CryptLastFailure(), kind);
        EXPECT_EQ(folder.Names(), std::set<std::string>{"input"});
    }

    static Bytes* plainText;
    static Bytes* sealedText;
};

Bytes* HostileInput::plainText = nullptr;
Bytes* HostileInput::sealedText = nullptr;

TEST_F(HostileInput, TheUntouchedFileOpens) {
    WriteFile(folder / "input", *sealedText);
    ASSERT_NE(CryptDecryptFile((folder / "input").c_str(), (folder / "output").c_str(), Password), 0);
    EXPECT_TRUE(ReadFile(folder / "output") == *plainText);
    EXPECT_STREQ(CryptLastError(), "");
}

// Flipping the lowest bit takes version 1 to 0 and algorithm 2 to 3, values which are refused by
// name. Offsets 15 and 23 are the second bytes of little-endian fields, so those limits move by
// only 256 and stay in range; the damage then shows when chunk 0 fails to authenticate, as it does
// for the salt and the stream header. Only the last chunk's detail mentions cutting and stray
// bytes, because there the input also ends.
TEST_F(HostileInput, AnyChangedByteFails) {
    const std::size_t firstChunkEnd = Header + Chunk + ChunkTag;
    const std::size_t secondChunkEnd = firstChunkEnd + Chunk + ChunkTag;
    const std::string header = "wrong password or damaged header";
    struct Case {
        const char* name;
        std::size_t offset;
        std::string detail;
    };
    const Case cases[] = {
        {"magic", 0, "not an encrypted archive (no QVXCRYPT signature)"},
        {"version", 8, "format version 0 is not supported"},
        {"algorithm", 9, "key derivation algorithm 3 is not supported"},
        {"operations limit", 10, header},
        {"memory limit", 15, header},
        {"chunk size", 23, header},
        {"salt", 30, header},
        {"stream header", 50, header},
        {"first chunk body", Header + 1000, header},
        {"first chunk tag", firstChunkEnd - 1, header},
        {"second chunk body", firstChunkEnd + 5, "chunk 1 does not authenticate"},
        {"final chunk body", secondChunkEnd + 100,
         "chunk 2 does not authenticate (changed, cut short or followed by stray bytes)"},
        {"final chunk tag", sealedText->size() - 1,
         "chunk 2 does not authenticate (changed, cut short or followed by stray bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = *sealedText;
        changed[c.offset] ^= 0x01;
        ExpectRefused(changed, Password, c.detail);
    }
}

TEST_F(HostileInput, AFileCutShortOrWithTrailingBytesFails) {
    const std::size_t firstChunkEnd = Header + Chunk + ChunkTag;
    const std::size_t secondChunkEnd = firstChunkEnd + Chunk + ChunkTag;
    struct Case {
        const char* name;
        std::size_t length;
        const char* detail;
    };
    // A cut exactly between chunks leaves no bytes for the next one, which is reported as cut
    // short even though every chunk before it is whole. A cut within a chunk leaves a shorter
    // piece that is tried as the final chunk and fails to authenticate. With Header + 500 that
    // piece is chunk 0, hence the wrong password detail.
    const Case cut[] = {
        {"nothing left", 0, "shorter than the 66-byte header"},
        {"inside the header", Header - 1, "shorter than the 66-byte header"},
        {"header only", Header, "cut short before the end of chunk 0"},
        {"inside the first chunk", Header + 500, "wrong password or damaged header"},
        {"after the first chunk", firstChunkEnd, "cut short before the end of chunk 1"},
        {"after the second chunk", secondChunkEnd, "cut short before the end of chunk 2"},
        {"final tag missing its last byte", sealedText->size() - 1,
         "chunk 2 does not authenticate (changed, cut short or followed by stray bytes)"},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.name);
        ExpectRefused(Bytes(sealedText->begin(), sealedText->begin() + c.length), Password, c.detail);
    }

    Bytes extraByte = *sealedText;
    extraByte.push_back(0);
    ExpectRefused(extraByte, Password, "chunk 2 does not authenticate (changed, cut short or followed by stray bytes)");

    // Even a well-formed chunk after the final one is refused.
    Bytes repeatedFinal = *sealedText;
    // The appended bytes are the final chunk again, 5000 + 17 of them. The detail names chunk 2
    // and not chunk 3, so the true final chunk is not accepted first with the copy judged
    // afterwards.
    repeatedFinal.insert(repeatedFinal.end(), sealedText->begin() + secondChunkEnd, sealedText->end());
    ExpectRefused(repeatedFinal, Password,
                  "chunk 2 does not authenticate (changed, cut short or followed by stray bytes)");

    // Dropping a middle chunk leaves the final one out of sequence.
    Bytes missingMiddle(sealedText->begin(), sealedText->begin() + firstChunkEnd);
    // The file now holds chunk 0 followed directly by the old chunk 2. That chunk is intact, but
    // it is read in position 1 and must fail there.
    missingMiddle.insert(missingMiddle.end(), sealedText->begin() + secondChunkEnd, sealedText->end());
    ExpectRefused(missingMiddle, Password,
                  "chunk 1 does not authenticate (changed, cut short or followed by stray bytes)");
}

// The near misses differ in one letter's case or by a trailing space, so a password has to match
// byte for byte. An empty one is refused as a missing argument, with the kind Other, and not as a
// wrong password.
TEST_F(HostileInput, WrongOrEmptyPasswordFails) {
    for (const char* password : {"correct horsE", "correct horse ", "x"}) {
        SCOPED_TRACE(password);
        ExpectRefused(*sealedText, password, "wrong password or damaged header");
    }
    ExpectRefused(*sealedText, "", "no source, destination or password");
}

TEST_F(HostileInput, FilesOfAnotherKindFail) {
    ExpectRefused(Bytes{'h', 'e', 'l', 'l', 'o', '\r', '\n'}, Password, "shorter than the 66-byte header");
    ExpectRefused(PatternBytes(3 * Chunk), Password, "not an encrypted archive (no QVXCRYPT signature)");

    // A real cabinet, made by a cabinet tool no one here wrote.
    WriteFile(folder / "member.txt", PatternBytes(4000));
    // Needs gcab on the PATH; without it the assertion on the exit status fails the test. The
    // cabinet and its member are removed afterwards because ExpectRefused allows only its own
    // input in the folder.
    const std::string command = "cd '" + folder.Path().string() + "' && gcab -c -z cabinet member.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes cabinet = ReadFile(folder / "cabinet");
    fs::remove(folder / "cabinet");
    fs::remove(folder / "member.txt");
    ASSERT_GT(cabinet.size(), 4u);
    ASSERT_EQ(std::string(cabinet.begin(), cabinet.begin() + 4), "MSCF");
    ExpectRefused(cabinet, Password, "not an encrypted archive (no QVXCRYPT signature)");
}

TEST_F(HostileInput, AbsurdKeyDerivationParametersAreRefused) {
    // Overwrites width bytes at offset with the value, lowest byte first, in a copy of the sealed
    // file. For example, 268435457 at offset 14 with width 8 writes 01 00 00 10 and then four zero
    // bytes.
    auto withField = [&](std::size_t offset, std::uint64_t value, std::size_t width) {
        Bytes changed = *sealedText;
        for (std::size_t i = 0; i < width; ++i)
            changed[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return changed;
    };
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint64_t value;
        std::size_t width;
        const char* detail;
    };
    // Each value lies outside what the format accepts, so the details name the field and its
    // range. A detail about the password here would mean that the value had passed the range check
    // and been used to derive a key.
    const Case cases[] = {
        {"operations limit zero", 10, 0, 4, "key derivation operations limit 0 outside 1 to 8"},
        {"operations limit huge", 10, 0xFFFFFFFFu, 4, "key derivation operations limit 4294967295 outside 1 to 8"},
        {"operations limit just past the bound", 10, platform::crypto::MaxOpsLimit + 1, 4,
         "key derivation operations limit 9 outside 1 to 8"},
        {"memory limit a terabyte", 14, 1ull << 40, 8,
         "key derivation memory limit 1099511627776 outside 8192 to 268435456"},
        {"memory limit just past the bound", 14, platform::crypto::MaxMemLimit + 1, 8,
         "key derivation memory limit 268435457 outside 8192 to 268435456"},
        {"memory limit below Argon2's least", 14, 1024, 8,
         "key derivation memory limit 1024 outside 8192 to 268435456"},
        {"another algorithm", 9, 1, 1, "key derivation algorithm 1 is not supported"},
        {"a later format version", 8, 2, 1, "format version 2 is not supported"},
        {"chunk size zero", 22, 0, 4, "chunk size 0 outside 1 to 8388608"},
        {"chunk size four gigabytes", 22, 0xFFFFFFFFu, 4, "chunk size 4294967295 outside 1 to 8388608"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(withField(c.offset, c.value, c.width), Password, c.detail);
    }
}

TEST_F(CryptEngine, FailureLeavesAnExistingDestinationAsItWas) {
    // 100 bytes are enough to fill the 66-byte header, so the input gets past the length check
    // before it is refused. The old output must survive, and no partial file may remain beside it.
    WriteFile(folder / "input", PatternBytes(100));
    WriteFile(folder / "output", Bytes{'k', 'e', 'e', 'p'});
    EXPECT_EQ(CryptDecryptFile((folder / "input").c_str(), (folder / "output").c_str(), Password), 0);
    EXPECT_EQ(ReadFile(folder / "output"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"input", "output"}));
}

TEST_F(CryptEngine, UnusableArgumentsFail) {
    WriteFile(folder / "plain", PatternBytes(10));
    fs::create_directory(folder / "folder");
    const std::string plain = folder / "plain";
    const std::string target = folder / "target";
    const std::string missing = folder / "missing";
    const std::string inMissingFolder = folder / "no/such/target";
    const std::string aFolder = folder / "folder";
    const char* noArguments = "no source, destination or password";
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        const char* password;
        const char* encryptDetail;
    };
    // The paths are named strings above because the table keeps their raw pointers throughout the
    // loop. When the destination is a folder, the failure comes only as the result is put in
    // place, so this case also shows that a finished but unplaced output is cleaned up.
    const Case cases[] = {
        {"missing source", missing.c_str(), target.c_str(), Password,
         "the source cannot be opened: No such file or directory"},
        {"source is a folder", aFolder.c_str(), target.c_str(), Password, "the source is not a regular file"},
        {"destination folder missing", plain.c_str(), inMissingFolder.c_str(), Password,
         "the destination cannot be created: No such file or directory"},
        {"destination is a folder", plain.c_str(), aFolder.c_str(), Password,
         "the destination cannot be put in place: Is a directory"},
        {"empty password", plain.c_str(), target.c_str(), "", noArguments},
        {"no password", plain.c_str(), target.c_str(), nullptr, noArguments},
        {"no source", nullptr, target.c_str(), Password, noArguments},
        {"no destination", plain.c_str(), nullptr, Password, noArguments},
        {"empty destination", plain.c_str(), "", Password, noArguments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CryptEncryptFile(c.source, c.destination, c.password), 0);
        EXPECT_STREQ(CryptLastError(), c.encryptDetail);
        EXPECT_EQ(platform::CryptLastFailure(), platform::CryptFailure::Other);
        EXPECT_EQ(CryptDecryptFile(c.source, c.destination, c.password), 0);
        // The reason is not compared for decryption, because it can differ: the 10-byte plain file
        // is itself no valid input, whatever the destination.
        EXPECT_STRNE(CryptLastError(), "");
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"plain", "folder"}));
        // Names() lists only direct entries, so something left inside the subfolder has to be
        // looked for here.
        EXPECT_TRUE(fs::is_empty(folder.Path() / "folder"));
    }
}

TEST_F(CryptEngine, ProgressRisesPerChunkToTheRegisteredScale) {
    WriteFile(folder / "plain", PatternBytes(4 * Chunk + 10));
    for (std::int32_t scale : {100, 1000}) {
        SCOPED_TRACE(scale);
        CryptSetCallbackProgress(RecordProgress, scale);
        for (bool encrypting : {true, false}) {
            progressCalls.clear();
            const std::int32_t result =
                encrypting ? CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password)
                           : CryptDecryptFile((folder / "sealed").c_str(), (folder / "opened").c_str(), Password);
            ASSERT_NE(result, 0);
            ASSERT_EQ(progressCalls.size(), 5u);
            for (std::size_t i = 0; i < progressCalls.size(); ++i) {
                EXPECT_EQ(progressCalls[i].first, scale);
                if (i > 0) {
                    EXPECT_GT(progressCalls[i].second, progressCalls[i - 1].second);
                }
            }
            // Position follows bytes and not the count of chunks: after the second of five calls,
            // 2 * Chunk of 4 * Chunk + 10 bytes are done, about half and not two fifths. The
            // tolerance is 3 at scale 100 and 21 at scale 1000. The last 10 bytes are a chunk of
            // their own, so the fourth call must still lie below the full scale.
            EXPECT_NEAR(progressCalls[1].second, scale / 2, scale / 50 + 1);
            EXPECT_EQ(progressCalls.back().second, scale);
        }
    }
}

TEST_F(CryptEngine, AnEmptyFileReportsItsEnd) {
    WriteFile(folder / "plain", {});
    CryptSetCallbackProgress(RecordProgress, 100);
    ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password), 0);
    // An empty file still has one final chunk, so there is one report, and it is at the full
    // scale.
    EXPECT_EQ(progressCalls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{100, 100}}));
}

TEST_F(CryptEngine, ACallbackAnsweringZeroStopsAndLeavesNoOutput) {
    WriteFile(folder / "plain", PatternBytes(4 * Chunk));
    // Made before the callback is registered, so that this run cannot be stopped and decryption
    // has a whole file to read.
    ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password), 0);
    CryptSetCallbackProgress(RecordProgress, 100);
    // Stopping at 0 ends the run at its first report, and 50 ends it partway. At 100 the work has
    // reached the end of the scale, yet a zero answer must still keep the output from appearing.
    for (std::int32_t stopAt : {0, 50, 100}) {
        SCOPED_TRACE(stopAt);
        stopAtPosition = stopAt;
        progressCalls.clear();
        EXPECT_EQ(CryptEncryptFile((folder / "plain").c_str(), (folder / "again").c_str(), Password), 0);
        EXPECT_EQ(platform::CryptLastFailure(), platform::CryptFailure::Stopped);
        ASSERT_FALSE(progressCalls.empty());
        EXPECT_GE(progressCalls.back().second, stopAt);
        // The list is not cleared between the two runs, so a larger count afterwards proves that
        // decryption reported progress as well, and did not fail before its first chunk.
        const std::size_t callsToStop = progressCalls.size();
        EXPECT_EQ(CryptDecryptFile((folder / "sealed").c_str(), (folder / "opened").c_str(), Password), 0);
        EXPECT_EQ(platform::CryptLastFailure(), platform::CryptFailure::Stopped);
        EXPECT_GT(progressCalls.size(), callsToStop);
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"plain", "sealed"}));
    }
}

TEST(CryptHeader, AFileStatesItsParametersAndTheBoundsHoldExactly) {
    using namespace platform::crypto;
    WorkFolder folder;
    WriteFile(folder / "plain", PatternBytes(10));
    ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password), 0);
    // ParseHeader gets the whole sealed file here, so bytes after the header must not trouble it,
    // while the last check of this test shows that one byte too few does.
    const auto written = ParseHeader(ReadFile(folder / "sealed"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->algorithm, Argon2id13);
    EXPECT_EQ(written->opsLimit, DefaultOpsLimit);
    EXPECT_EQ(written->memLimit, DefaultMemLimit);
    EXPECT_EQ(written->chunkSize, DefaultChunkSize);

    struct Case {
        const char* name;
        std::uint32_t opsLimit;
        std::uint64_t memLimit;
        std::uint32_t chunkSize;
        bool accepted;
    };
    // Both ends of each range are accepted and the values one step outside are not. The case with
    // the top bit set would pass if the limit were cut to 32 bits, since the default would be
    // left, or if it were compared as a signed number, which would be negative and so below the
    // maximum.
    const Case cases[] = {
        {"least of everything", MinOpsLimit, MinMemLimit, 1, true},
        {"most of everything", MaxOpsLimit, MaxMemLimit, MaxChunkSize, true},
        {"operations below", MinOpsLimit - 1, DefaultMemLimit, DefaultChunkSize, false},
        {"operations above", MaxOpsLimit + 1, DefaultMemLimit, DefaultChunkSize, false},
        {"memory below", DefaultOpsLimit, MinMemLimit - 1, DefaultChunkSize, false},
        {"memory above", DefaultOpsLimit, MaxMemLimit + 1, DefaultChunkSize, false},
        {"memory in the upper half of 64 bits", DefaultOpsLimit, (1ull << 63) + DefaultMemLimit, DefaultChunkSize,
         false},
        {"no chunk", DefaultOpsLimit, DefaultMemLimit, 0, false},
        {"chunk above", DefaultOpsLimit, DefaultMemLimit, MaxChunkSize + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a header that was really written keeps the salt and the other fields
        // valid, so only the three limits can decide the outcome.
        CryptHeader header = *written;
        header.opsLimit = c.opsLimit;
        header.memLimit = c.memLimit;
        header.chunkSize = c.chunkSize;
        const HeaderBytes bytes = SerializeHeader(header);
        const auto parsed = ParseHeader(bytes);
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (parsed) {
            EXPECT_EQ(SerializeHeader(*parsed), bytes);
        }
    }
    const HeaderBytes whole = SerializeHeader(*written);
    EXPECT_FALSE(ParseHeader(std::span(whole).first(HeaderSize - 1)).has_value());
}

// The qvxcab front end: the password is the first line of standard input,
// without its newline, and a failure is one line on stderr.
TEST(QvxcabCryptCommands, PasswordFromTheFirstLineAndExitStatus) {
    const char* buildFolder = std::getenv("QVX_BUILD_DIR");
    const fs::path tool = fs::path(buildFolder ? buildFolder : ".") / "qvxcab";
    if (!fs::exists(tool))
        GTEST_SKIP() << "qvxcab is not built in " << tool.parent_path();
    WorkFolder folder;
    const Bytes plain = PatternBytes(Chunk + 3);
    WriteFile(folder / "plain", plain);
    ASSERT_NE(CryptEncryptFile((folder / "plain").c_str(), (folder / "sealed").c_str(), Password), 0);

    struct Case {
        const char* name;
        const char* command;
        const char* input;
        bool succeeds;
    };
    // Only the newline is dropped from the password: the trailing space in the wrong password case
    // stays and makes it wrong. An empty first line counts as an empty password, even with the
    // right one on the second line. The last two cases use the right password, so their failures
    // come from the paths.
    const Case cases[] = {
        {"right password, newline dropped", "d sealed opened", "correct horse\n", true},
        {"right password, no newline at all", "d sealed opened", "correct horse", true},
        {"only the first line counts", "d sealed opened", "correct horse\nsomething else\n", true},
        {"wrong password", "d sealed opened", "correct horse \n", false},
        {"nothing on standard input", "d sealed opened", "", false},
        {"an empty first line", "d sealed opened", "\ncorrect horse\n", false},
        {"encrypting a missing file", "e missing opened", "correct horse\n", false},
        {"encrypting into a missing folder", "e plain no/such/opened", "correct horse\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "input", Bytes(c.input, c.input + std::strlen(c.input)));
        const std::string command =
            "cd '" + folder.Path().string() + "' && '" + tool.string() + "' " + c.command + " < input 2> errors";
        const int status = std::system(command.c_str());
        const Bytes errors = ReadFile(folder / "errors");
        if (c.succeeds) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(ReadFile(folder / "opened") == plain);
        } else {
            EXPECT_NE(status, 0);
            // Exactly one newline means one line of error text. The next check makes sure that the
            // password is not repeated in it.
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
            EXPECT_EQ(std::string(errors.begin(), errors.end()).find("correct horse"), std::string::npos);
            EXPECT_FALSE(fs::exists(folder / "opened"));
        }
        // Runs after failures too, as fs::remove simply returns false when the file does not
        // exist. An output kept from a succeeding case would make the exists check of a later
        // failing case go wrong.
        fs::remove(folder / "opened");
    }
}

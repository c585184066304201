// Throughput of the encryption engine over a file of a few hundred megabytes,
// beside the usual command-line tools doing the same work in the same run.
// Each figure is the best of a few rounds, so that the page cache is warm and
// a passing load on the machine weighs less. Beside the wall-clock rate, the
// rate per second of processor time (all threads, or the child process for
// the tools) shows the cost of the work itself when the machine is shared.

#include "platform/crypto/crypt_engine.h"
#include "support/temporary_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FileSize = 256u << 20;
constexpr int Rounds = 3;

struct Timing {
    double wall = -1;
    double processor = -1;
};

double ProcessorSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total +=
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    }
    return total;
}

struct PairTiming {
    Timing encrypt;
    Timing decrypt;
};

void KeepBest(Timing& best, double wall, double processor) {
    if (best.wall < 0 || wall < best.wall)
        best.wall = wall;
    if (best.processor < 0 || processor < best.processor)
        best.processor = processor;
}

// Rounds alternate the two directions and start without the outputs of the
// round before, so neither side pays for dropping an older file's pages, and
// each step starts with nothing left to write back, so none pays for the
// writeback of the step before.
PairTiming BestPair(const std::function<bool()>& encrypt, const std::function<bool()>& decrypt,
                    const std::vector<std::string>& outputs) {
    PairTiming best;
    for (int round = 0; round < Rounds; ++round) {
        for (const auto& output : outputs)
            std::filesystem::remove(output);
        for (bool encrypting : {true, false}) {
            ::sync();
            const double processorStart = ProcessorSeconds();
            const auto start = std::chrono::steady_clock::now();
            if (!(encrypting ? encrypt() : decrypt()))
                return {};
            const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
            KeepBest(encrypting ? best.encrypt : best.decrypt, taken.count(), ProcessorSeconds() - processorStart);
        }
    }
    return best;
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool HaveCommand(const char* name) {
    return Run(std::string("command -v ") + name + " >/dev/null 2>&1");
}

double MegabytesPerSecond(double seconds) {
    return seconds > 0 ? FileSize / 1e6 / seconds : 0;
}

}  // namespace

int main() {
    const testsupport::TemporaryFolder temporary("bench-encryption");
    const fs::path folder = temporary.Path();
    const std::string plain = folder / "plain.qvx";
    const std::string sealed = folder / "sealed.pak";
    const std::string opened = folder / "opened.qvx";
    {
        std::vector<char> block(1 << 20);
        std::uint32_t state = 1;
        std::ofstream out(plain, std::ios::binary);
        for (std::size_t written = 0; written < FileSize; written += block.size()) {
            for (auto& byte : block) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    const PairTiming engine =
        BestPair([&] { return platform::CryptEncryptFile(plain.c_str(), sealed.c_str(), "bench password") != 0; },
                 [&] { return platform::CryptDecryptFile(sealed.c_str(), opened.c_str(), "bench password") != 0; },
                 {sealed, opened});
    const Timing& encrypt = engine.encrypt;
    const Timing& decrypt = engine.decrypt;
    const bool same = Run("cmp -s '" + plain + "' '" + opened + "'");
    std::printf("file %zu MiB, chunk 1 MiB, key derivation included; MB/s by wall clock (per processor second)\n",
                FileSize >> 20);
    std::printf("%-20s encrypt %7.1f (%7.1f)  decrypt %7.1f (%7.1f)%s\n", "engine", MegabytesPerSecond(encrypt.wall),
                MegabytesPerSecond(encrypt.processor), MegabytesPerSecond(decrypt.wall),
                MegabytesPerSecond(decrypt.processor), same ? "" : "  DECRYPTED OUTPUT DIFFERS");

    struct Peer {
        const char* name;
        const char* program;
        std::string encryptCommand;
        std::string decryptCommand;
    };
    const std::string peerSealed = folder / "peer.enc";
    const std::string peerOpened = folder / "peer.out";
    const Peer peers[] = {
        {"openssl aes-256-cbc", "openssl",
         "openssl enc -aes-256-cbc -pbkdf2 -pass pass:bench -in '" + plain + "' -out '" + peerSealed + "'",
         "openssl enc -d -aes-256-cbc -pbkdf2 -pass pass:bench -in '" + peerSealed + "' -out '" + peerOpened + "'"},
        {"gpg AES256", "gpg",
         "gpg --batch --yes --quiet --homedir '" + folder.string() +
             "' --pinentry-mode loopback --passphrase bench"
             " --symmetric --cipher-algo AES256 --compress-algo none -o '" +
             peerSealed + "' '" + plain + "'",
         "gpg --batch --yes --quiet --homedir '" + folder.string() +
             "' --pinentry-mode loopback --passphrase bench"
             " --decrypt -o '" +
             peerOpened + "' '" + peerSealed + "'"},
    };
    for (const auto& peer : peers) {
        if (!HaveCommand(peer.program)) {
            std::printf("%-20s not installed, no ratio\n", peer.name);
            continue;
        }
        const PairTiming timing =
            BestPair([&] { return Run(peer.encryptCommand + " 2>/dev/null"); },
                     [&] { return Run(peer.decryptCommand + " 2>/dev/null"); }, {peerSealed, peerOpened});
        const Timing& peerEncrypt = timing.encrypt;
        const Timing& peerDecrypt = timing.decrypt;
        std::printf(
            "%-20s encrypt %7.1f (%7.1f)  decrypt %7.1f (%7.1f)   engine/peer by wall: encrypt %.2f  decrypt %.2f\n",
            peer.name, MegabytesPerSecond(peerEncrypt.wall), MegabytesPerSecond(peerEncrypt.processor),
            MegabytesPerSecond(peerDecrypt.wall), MegabytesPerSecond(peerDecrypt.processor),
            peerEncrypt.wall / encrypt.wall, peerDecrypt.wall / decrypt.wall);
    }
    if (HaveCommand("gpgconf"))
        Run("gpgconf --homedir '" + folder.string() + "' --kill gpg-agent >/dev/null 2>&1");
    return same ? 0 : 1;
}

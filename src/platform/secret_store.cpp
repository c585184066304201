#include "platform/secret_store.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view sealedMagic = "QVXSEAL1";
constexpr std::string_view keyContext = "quorvex secret store v1";
constexpr std::size_t saltSize = 32;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return std::nullopt;
    return content;
}

// Written beside the target and renamed over it, so a failed write never
// leaves half a file where a good one was.
bool WriteWholeFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream || !stream.write(content.data(), static_cast<std::streamsize>(content.size())) || !stream.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error)
        std::filesystem::remove(temporary, error);
    return !error;
}

std::optional<std::string> ReadSalt(const std::filesystem::path& saltFile)
{
    auto salt = ReadWholeFile(saltFile);
    if (!salt || salt->size() != saltSize)
        return std::nullopt;
    return salt;
}

std::optional<Key> DeriveKey(const std::string& salt)
{
    const std::string machineId = MachineId();
    if (machineId.empty())
        return std::nullopt;
    const std::string input = std::string(keyContext) + '\0' + machineId;
    Key key;
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
    return key;
}

bool SodiumReady()
{
    return sodium_init() >= 0;
}

}  // namespace

std::string MachineId()
{
    for (const char* candidate : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        auto content = ReadWholeFile(candidate);
        if (!content)
            continue;
        while (!content->empty() && (content->back() == '\n' || content->back() == '\r' || content->back() == ' '))
            content->pop_back();
        if (!content->empty())
            return *content;
    }
    return {};
}

SecretStore::SecretStore(std::filesystem::path sealedFile, std::filesystem::path saltFile)
    : sealedFile_(std::move(sealedFile)), saltFile_(std::move(saltFile))
{
}

std::optional<std::string> SecretStore::Load() const
{
    if (!SodiumReady())
        return std::nullopt;
    const auto sealed = ReadWholeFile(sealedFile_);
    const auto salt = ReadSalt(saltFile_);
    if (!sealed || !salt)
        return std::nullopt;
    const std::size_t headerSize = sealedMagic.size() + crypto_secretbox_NONCEBYTES;
    if (sealed->size() < headerSize + crypto_secretbox_MACBYTES || sealed->compare(0, sealedMagic.size(), sealedMagic) != 0)
        return std::nullopt;
    auto key = DeriveKey(*salt);
    if (!key)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data() + sealedMagic.size());
    const auto* cipher = reinterpret_cast<const unsigned char*>(sealed->data() + headerSize);
    const std::size_t cipherSize = sealed->size() - headerSize;
    std::vector<unsigned char> plain(cipherSize - crypto_secretbox_MACBYTES);
    const bool opened = crypto_secretbox_open_easy(plain.data(), cipher, cipherSize, nonce, key->data()) == 0;
    sodium_memzero(key->data(), key->size());
    if (!opened)
        return std::nullopt;
    std::string secret(plain.begin(), plain.end());
    sodium_memzero(plain.data(), plain.size());
    return secret;
}

bool SecretStore::Save(const std::string& secret) const
{
    if (!SodiumReady())
        return false;
    auto salt = ReadSalt(saltFile_);
    if (!salt) {
        std::string fresh(saltSize, '\0');
        randombytes_buf(fresh.data(), fresh.size());
        if (!WriteWholeFile(saltFile_, fresh))
            return false;
        salt = fresh;
    }
    auto key = DeriveKey(*salt);
    if (!key)
        return false;
    std::string sealed(sealedMagic);
    std::array<unsigned char, crypto_secretbox_NONCEBYTES> nonce;
    randombytes_buf(nonce.data(), nonce.size());
    sealed.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    std::vector<unsigned char> cipher(secret.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(cipher.data(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                          nonce.data(), key->data());
    sodium_memzero(key->data(), key->size());
    sealed.append(reinterpret_cast<const char*>(cipher.data()), cipher.size());
    return WriteWholeFile(sealedFile_, sealed);
}

bool SecretStore::Remove() const
{
    std::error_code error;
    std::filesystem::remove(sealedFile_, error);
    return !error;
}

}  // namespace platform

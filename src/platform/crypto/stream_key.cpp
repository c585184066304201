/*
 * Derives the stream key from a password with libsodium's Argon2id and wipes it on destruction.
 * Salt, limits and algorithm come from the header, so decryption reaches the same key only with
 * the values used for encryption.
 */
#include "platform/crypto/stream_key.h"

#include <sodium.h>

namespace platform::crypto {

static_assert(StreamKey::Size == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(SaltSize == crypto_pwhash_argon2id_SALTBYTES);
static_assert(Argon2id13 == crypto_pwhash_ALG_ARGON2ID13);
static_assert(MinOpsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN);
static_assert(MinMemLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN);

StreamKey::~StreamKey() {
    // Unlike a plain memset, this is not optimized away for a dying object.
    sodium_memzero(bytes_.data(), bytes_.size());
}

bool DeriveStreamKey(std::string_view password, const CryptHeader& header, StreamKey& key) {
    if (sodium_init() < 0)
        return false;
    return crypto_pwhash(key.Data(), StreamKey::Size, password.data(), password.size(), header.salt.data(),
                         header.opsLimit, header.memLimit, header.algorithm) == 0;
}

}  // namespace platform::crypto

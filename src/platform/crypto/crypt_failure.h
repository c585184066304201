#pragma once

#include <string>
#include <utility>

namespace platform {

// What kind of fault ended an encryption or a decryption, so a caller can
// tell the user what to do: type the password again, fetch another copy of
// the archive, or see to the disk.
enum class CryptFailure {
    None,
    WrongPassword,  // the first chunk does not authenticate: the key is not the one it was sealed with
    Damaged,        // the file is not one of ours, or a later chunk is changed, missing or cut
    Stopped,        // the progress callback asked to stop
    Other,          // a file could not be opened, read or written; no memory for the key
};

namespace crypto {

// Why a stream or a header was refused: the kind, and which check failed in words.
struct Refusal {
    CryptFailure kind = CryptFailure::None;
    std::string why;
};

// Fills refusal, when given, and answers false.
inline bool Refuse(Refusal* refusal, CryptFailure kind, std::string why) {
    if (refusal)
        *refusal = {kind, std::move(why)};
    return false;
}

}  // namespace crypto

}  // namespace platform

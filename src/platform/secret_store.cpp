/*
 * Keeps one secret either in the desktop's secret service or in a private file, with a small
 * record file that says which. Load reads the record first and asks the service only when the
 * record points there. Save tries the service first and falls back to the file; Remove clears the
 * service entry and then the record. The record decides where the secret is looked for, so Save
 * writes it only after the service has taken the secret, and drops an old service entry only once
 * a file record has replaced the one pointing to it.
 */
#include "platform/secret_store.h"

#include "platform/private_files.h"
#include "platform/secret_service.h"
#include "platform/wipe_secret.h"

#include <sodium.h>

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Record: this first word, the place of the secret, a line end, then the
// secret itself when the place is the file.
constexpr std::string_view kRecordMagic = "QVXSECRET1 ";
constexpr std::string_view kInFile = "file";
constexpr std::string_view kInService = "secret-service";

enum class Place { File, Service };

// For the secret "abc" kept in the file, the whole record is "QVXSECRET1 file", a line end and
// "abc"; a record for the service is its header alone.
std::string Header(Place place) {
    return std::string(kRecordMagic) + std::string(place == Place::File ? kInFile : kInService) + "\n";
}

// Nothing when the record is damaged.
std::optional<Place> PlaceIn(std::string_view record) {
    // The secret follows this header, so only the beginning is compared; a header with nothing
    // after it is a valid empty secret.
    if (record.starts_with(Header(Place::File)))
        return Place::File;
    // Nothing may follow the service header: extra bytes make the record count as damaged.
    if (record == Header(Place::Service))
        return Place::Service;
    return std::nullopt;
}

// A name that fits a file name whatever the secret belongs to.
std::filesystem::path RecordFileFor(const std::filesystem::path& folder, const std::string& name) {
    unsigned char digest[8];
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure. The empty path then makes Save return false.
    if (sodium_init() < 0)
        return {};
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr,
                       0);
    // Two digits for each of the 8 bytes and the closing NUL: 17 characters.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return folder / ("secret-" + std::string(hex));
}

}  // namespace

// recordFile_ is worked out from the members, since the parameters have been moved from by then.
// Members are initialised in the order of their declaration, so recordFile_ must stay declared
// after the other two.
SecretStore::SecretStore(std::string name, std::filesystem::path folder)
    : name_(std::move(name)), folder_(std::move(folder)), recordFile_(RecordFileFor(folder_, name_)) {}

std::optional<std::string> SecretStore::Load() const {
    std::optional<std::string> record;
    try {
        record = ReadPrivateFile(recordFile_);
    } catch (const EPrivateFileError& error) {
        throw ESecretStoreError(error.what());
    }
    if (!record)
        return std::nullopt;
    const std::optional<Place> place = PlaceIn(*record);
    if (place == Place::File) {
        // Builds the string from the record at an offset: the file header is 16 characters long,
        // and what follows is taken unchanged, line breaks included.
        std::optional<std::string> secret(std::in_place, *record, Header(Place::File).size());
        WipeSecret(*record);
        return secret;
    }
    // A damaged record may still contain the secret, so it is wiped before the checks below can
    // throw.
    WipeSecret(*record);
    if (!place)
        throw ESecretStoreError("the file \"" + recordFile_.string() + "\" is damaged");
    if (!SecretServiceRuns())
        throw ESecretStoreError("it is kept in the desktop's secret service, which is not running");
    // Starts as an empty string rather than nothing, so that the read below has a string to fill.
    std::optional<std::string> secret(std::in_place);
    const SecretServiceOutcome outcome = ReadServiceSecret(name_, *secret);
    if (outcome.result == SecretServiceResult::NotFound)
        throw ESecretStoreError("the desktop's secret service no longer holds it");
    if (outcome.result == SecretServiceResult::Failed)
        throw ESecretStoreError("the desktop's secret service did not give it: " + outcome.error);
    return secret;
}

bool SecretStore::Save(const std::string& secret) const {
    if (recordFile_.empty() || !MakePrivateFolder(folder_))
        return false;
    // The earlier place has to be read before the record is overwritten, as it decides whether a
    // service entry is to be removed. A missing, damaged or unreadable record counts as no known
    // place.
    const std::optional<Place> previous = [this]() -> std::optional<Place> {
        try {
            std::optional<std::string> record = ReadPrivateFile(recordFile_);
            const std::optional<Place> place = record ? PlaceIn(*record) : std::nullopt;
            if (record)
                WipeSecret(*record);
            return place;
        } catch (const EPrivateFileError&) {
            return std::nullopt;
        }
    }();

    // A service that runs but refuses (the person declined to unlock it) still
    // leaves the file.
    if (SecretServiceRuns() && WriteServiceSecret(name_, secret).result == SecretServiceResult::Done) {
        if (WritePrivateFile(recordFile_, Header(Place::Service)))
            return true;
        // Without a record the new entry could not be found again, so it is taken back. If the
        // earlier record already points to the service, the entry stays, or that record would lead
        // to nothing.
        if (previous != Place::Service)
            RemoveServiceSecret(name_);
        return false;
    }
    std::string record = Header(Place::File) + secret;
    const bool written = WritePrivateFile(recordFile_, record);
    // This copy holds the secret in plain form and is wiped whether or not the write succeeded.
    WipeSecret(record);
    // The old service entry goes only after the file record is in place; when the write failed, it
    // stays.
    if (written && previous == Place::Service && SecretServiceRuns())
        RemoveServiceSecret(name_);
    return written;
}

bool SecretStore::Remove() const {
    try {
        std::optional<std::string> record = ReadPrivateFile(recordFile_);
        if (!record)
            return true;
        // The place must be read before the wipe destroys the record's text.
        const bool inTheService = PlaceIn(*record) == Place::Service;
        WipeSecret(*record);
        if (inTheService && SecretServiceRuns())
            RemoveServiceSecret(name_);
    } catch (const EPrivateFileError&) {
        // Whatever is there goes: it no longer stands for a secret.
    }
    std::error_code error;
    // Removing a file that is already gone sets no error, so that also counts as success.
    std::filesystem::remove(recordFile_, error);
    return !error;
}

std::filesystem::path UserConfigFolder() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over in favour of the home folder.
    if (configured && *configured == '/')
        return std::filesystem::path(configured) / "quorvex-backup";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // Without HOME the account database gives the folder for the effective uid; an account
        // without an entry ends up with /.config/quorvex-backup.
        const passwd* account = ::getpwuid(::geteuid());
        home = account ? account->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config" / "quorvex-backup";
}

}  // namespace platform

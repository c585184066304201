// Registry dumps of any bytes imported into a throw-away prefix under an
// identity's scope. Whatever the dump says, the saved hive must read back and
// hold nothing outside the scope (bar the keys leading down to it), and the
// machine hive must stay empty.
//
// First byte: bit 0 moves the old identity to the new one; the rest picks the
// new base (none, one inside the scope, one outside it). The other bytes are
// the dump's text.

#include "mailenv/dump_file.h"
#include "mailenv/registry_dump.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_parser.h"
#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"
#include "support/hive_header.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string oldId = "{11111111-AAAA-4000-8000-000000000001}";
const std::string newId = "{22222222-BBBB-4000-8000-000000000002}";
const std::string scope = "Identities\\" + newId;
const std::string bases[] = {"", scope + "\\Software\\Microsoft\\Internet Account Manager\\Accounts",
                             "Software\\Elsewhere"};

std::unique_ptr<testsupport::HandMadePrefix> prefix;
std::filesystem::path prefixRoot;

void WriteReplacing(const std::filesystem::path& file, const std::string& text) {
    const auto temporary = file.string() + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(temporary, file);  // a new file, so the cached hive is dropped
}

// Every run starts from empty hives, read into the cache at once: the hives of
// the last run are freed here, so memory stays flat and a run does not look
// like a leak to the fuzzer.
void StartEmptyHives() {
    WriteReplacing(prefixRoot / "user.reg", testsupport::HiveHeader(testsupport::Hive::User));
    WriteReplacing(prefixRoot / "system.reg", testsupport::HiveHeader(testsupport::Hive::Machine));
    TRegistry registry(platform::registry::KEY_READ);
    for (const platform::registry::HKEY root :
         {platform::registry::HKEY_CURRENT_USER, platform::registry::HKEY_LOCAL_MACHINE}) {
        registry.RootKey = root;
        registry.KeyExists("Identities");
    }
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameComponent(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// A key may lie on the way down to the scope or inside it.
bool AllowedUnderScope(const platform::registry::KeyNode* node) {
    std::vector<std::string> names;
    for (; node->parent; node = node->parent)
        names.insert(names.begin(), node->name);
    const std::string scopeNames[] = {"Identities", newId};
    for (std::size_t i = 0; i < names.size() && i < std::size(scopeNames); ++i)
        if (!SameComponent(names[i], scopeNames[i]))
            return false;
    return true;
}

// The hive file as saved, read from scratch: it must parse and decode, and
// every key must satisfy allowed.
template <typename Allowed>
void CheckSavedHive(const std::filesystem::path& file, Allowed allowed) {
    platform::registry::Hive hive(file, "");
    platform::registry::HiveParser::Parse(hive, ReadFile(file), {});
    std::vector<platform::registry::KeyNode*> pending{hive.Root()};
    while (!pending.empty()) {
        platform::registry::KeyNode* node = pending.back();
        pending.pop_back();
        if (!allowed(node))
            std::abort();
        hive.Values(node);
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prefix = std::make_unique<testsupport::HandMadePrefix>();
    prefixRoot = prefix->Root();
    StartEmptyHives();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool rekey = data[0] & 1;
    const std::string& base = bases[(data[0] >> 1) % std::size(bases)];
    const auto lines = mailenv::SplitLines(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        mailenv::ImportRegistryLines(lines, rekey ? oldId : "", rekey ? newId : "", base, scope);
    } catch (const mailenv::EConvertError&) {
        // A bad type stops the import; what came before it is written and checked all the same.
    }
    CheckSavedHive(prefixRoot / "user.reg", AllowedUnderScope);
    CheckSavedHive(prefixRoot / "system.reg", [](const platform::registry::KeyNode* node) { return !node->parent; });
    StartEmptyHives();
    return 0;
}

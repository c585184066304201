// Any bytes as a registry file: parsing either succeeds or throws
// ERegistryError. A parsed hive decodes every key, holds no name twice in a
// key, saves back to the same bytes, and after a change (the root's values
// included) saves text that parses again.

#include "platform/registry/hive.h"
#include "platform/registry/hive_parser.h"
#include "platform/registry/registry.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::registry::Hive hive("fuzz/user.reg", "");
    try {
        platform::registry::HiveParser::Parse(hive, std::string(reinterpret_cast<const char*>(data), size), {});
    } catch (const ERegistryError&) {
        return 0;
    }
    std::vector<platform::registry::KeyNode*> pending{hive.Root()};
    while (!pending.empty()) {
        platform::registry::KeyNode* node = pending.back();
        pending.pop_back();
        const std::vector<platform::registry::RegistryValue>& values = hive.Values(node);
        if (node->valuePlaces.size() != values.size())
            __builtin_trap();  // two values with one name
        for (std::size_t place = 0; place < values.size(); ++place)
            if (hive.FindValue(node, values[place].name) != &values[place])
                __builtin_trap();
        for (platform::registry::KeyNode* child : node->children)
            pending.push_back(child);
    }
    std::string saved = hive.Serialize();
    if (saved.size() != size || std::memcmp(saved.data(), data, size) != 0)
        __builtin_trap();  // nothing changed, so the text must come back whole

    auto now = std::chrono::system_clock::now();
    platform::registry::KeyNode* key = hive.Create("Fuzz\\Added", now);
    hive.SetValue(key, {"name", platform::registry::REG_SZ, std::string("v\0\0\0", 4)}, now);
    if (!hive.Root()->children.empty() && hive.Root()->children.front() != key)
        hive.SetValue(hive.Root()->children.front(), {"", platform::registry::REG_BINARY, "\x01"}, now);
    hive.SetValue(hive.Root(), {"Root", platform::registry::REG_DWORD, std::string(4, '\0')}, now);
    platform::registry::Hive again("fuzz/user.reg", "");
    platform::registry::HiveParser::Parse(again, hive.Serialize(), {});
    return 0;
}

#include "platform/registry/hive_cache.h"

#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "platform/registry/wineserver_probe.h"

#include <map>
#include <mutex>

namespace platform::registry {

namespace {

std::mutex cacheMutex;
std::map<std::filesystem::path, std::shared_ptr<Hive>> cachedHives;

}  // namespace

std::shared_ptr<Hive> HiveCache::Acquire(const std::filesystem::path& file, const std::string& defaultHeader) {
    std::filesystem::path key = std::filesystem::absolute(file).lexically_normal();
    std::lock_guard lock(cacheMutex);
    auto cached = cachedHives.find(key);
    if (cached != cachedHives.end()) {
        if (cached->second->Dirty() || cached->second->Stamp() == StampOf(key))
            return cached->second;
        cachedHives.erase(cached);
    }
    std::shared_ptr<Hive> hive = ReadHiveFile(key, defaultHeader);
    cachedHives.emplace(key, hive);
    return hive;
}

void HiveCache::Save(Hive& hive) {
    if (!hive.Dirty())
        return;
    if (WineserverRunning(hive.PrefixRoot()))
        throw ERegistryError("Cannot save the registry file \"" + hive.File().string() +
                             "\": Wine is running in that prefix and would overwrite it; "
                             "close its programs (or run \"wineserver -k\") and try again");
    if (StampOf(hive.File()) != hive.Stamp()) {
        std::lock_guard lock(cacheMutex);
        auto cached = cachedHives.find(hive.File());
        if (cached != cachedHives.end() && cached->second.get() == &hive)
            cachedHives.erase(cached);
        throw ERegistryError("Cannot save the registry file \"" + hive.File().string() +
                             "\": another program changed it after it was read; the changes made here were not saved");
    }
    ReplaceFile(hive.File(), hive.Serialize());
    hive.MarkSaved(StampOf(hive.File()));
}

}  // namespace platform::registry

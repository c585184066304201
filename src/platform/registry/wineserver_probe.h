#pragma once

#include <filesystem>

namespace platform::registry {

// True while a wineserver serves the prefix at `prefixRoot`. Such a server holds
// the prefix's registry in memory and writes it back over any file change, so
// the files must not be edited under it.
//
// Wine keeps its server in <tmp>/<dir>/server-<device hex>-<inode hex>/ of the
// prefix folder, where <tmp> is $TMPDIR or /tmp and <dir> is ".wine-<uid>" or
// the name Wine recorded in <prefix>/wineserver; the running server holds an
// fcntl write lock on the "lock" file there.
bool WineserverRunning(const std::filesystem::path& prefixRoot);

}  // namespace platform::registry

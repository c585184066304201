#pragma once

#include "app/ui_translations.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

// The windows in Russian while the answer lives: the translation the build
// made beside the program, and Qt's own.
inline std::unique_ptr<app::UiTranslations> RussianWindows() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return std::make_unique<app::UiTranslations>(platform::UiLanguage::Russian,
                                                 std::filesystem::path(build ? build : ".") / "backup_ru.qm");
}

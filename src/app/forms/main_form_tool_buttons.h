#pragma once

namespace app {

// The tool bar's command buttons, one under the other at the right.
constexpr int toolButtonCount = 7;
constexpr int toolButtonLeft = 4;
constexpr int toolButtonWidth = 136;
constexpr int toolButtonHeight = 46;

constexpr int ToolButtonTop(int row) {
    return 4 + row * 49;
}

}  // namespace app

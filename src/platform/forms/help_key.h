#pragma once

class QWidget;

namespace platform {

// F1 anywhere in window opens help at topic, as its Help button does.
void AddHelpKey(QWidget* window, int topic);

}  // namespace platform

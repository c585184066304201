#pragma once

#include <QIcon>

namespace platform {

// The main window's 16-pixel pictures by index, shared with the wizards'
// trees and lists so that one component looks the same everywhere.
QIcon SmallImage(int index);

// The status bar's pictures, 14 pixels high.
QIcon StatusImage(int index);

// Height of a report list's column header on this system; the main window
// measures it when first shown, before any wizard opens.
extern int HeaderHeight;

}  // namespace platform

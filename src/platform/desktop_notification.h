#pragma once

#include <string>

namespace platform {

// Shows a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), under the program's
// name and icon; critical ones stay until the user dismisses them. False,
// without a word, when there is no session bus or no service takes it: a
// notification is a courtesy, never a reason to fail.
bool NotifyDesktop(const std::string& summary, const std::string& body, bool critical);

}  // namespace platform

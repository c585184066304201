#pragma once

#include <array>
#include <string>

namespace platform {

// The help topics the program opens, by number: the windows' own topics
// (the About box 1, the main window 4, the options 6, the wizards 7 and 8)
// and those of the windows that came later. Each is a keyword identifier of
// the help collection ("topic-<number>"); 0 stands for the contents.
enum HelpTopic : int {
    kContentsTopic = 0,
    kAboutTopic = 1,
    kPasswordTopic = 2,
    kCloseProgramsTopic = 3,
    kMainWindowTopic = 4,
    kOptionsTopic = 6,
    kBackupWizardTopic = 7,
    kRestoreWizardTopic = 8,
    kIdentityMappingTopic = 9,
    kBackupRunTopic = 10,
    kRestoreRunTopic = 11,
};

// Every topic a window opens, for the check that the collection holds them.
inline constexpr std::array kWindowHelpTopics{
    kAboutTopic,        kPasswordTopic,      kCloseProgramsTopic,   kMainWindowTopic, kOptionsTopic,
    kBackupWizardTopic, kRestoreWizardTopic, kIdentityMappingTopic, kBackupRunTopic,  kRestoreRunTopic,
};

// The collection's identifier of a topic.
inline std::string HelpTopicId(int topic) {
    return "topic-" + std::to_string(topic);
}

}  // namespace platform

#pragma once

#include "platform/user_interaction.h"

namespace app {

// The user interaction of the running program: Qt message boxes, the
// program's password prompts, the folder dialog, the desktop and the help
// window.
class QtUserInteraction : public platform::UserInteraction {
public:
    int ShowMessage(const std::string& text, const std::string& title, platform::MessageIcon icon,
                    platform::MessageButtons buttons) override;
    void ShowMessageWithDetails(const std::string& text, const std::string& details, const std::string& title,
                                platform::MessageIcon icon) override;
    bool InputPassword(QObject* owner, std::string& password) override;
    bool InputNewPassword(QObject* owner, std::string& password) override;
    std::optional<std::string> BrowseForFolder(QObject* owner, const std::string& title,
                                               const std::string& startFolder) override;
    void ShellOpen(const std::string& target) override;
    void ShowHelpTopic(int topic) override;
    void ShowHelpContents() override;
};

}  // namespace app

#pragma once

#include "platform/user_interaction.h"

#include <optional>
#include <string>
#include <vector>

// Stands in for the person at the screen: answers the password prompt with a
// prepared text (or Cancel when there is none) and records every message box
// as "Title: text", with " (error)" after it for the error icon, and every
// help topic opened.
class ScriptedInteraction : public platform::UserInteraction {
public:
    std::optional<std::string> answer;
    int prompts = 0;
    QObject* lastPromptOwner = nullptr;
    std::string lastPromptStart;
    std::vector<std::string> messages;
    std::vector<int> helpTopics;

    int ShowMessage(const std::string& text, const std::string& title, platform::MessageIcon icon,
                    platform::MessageButtons) override
    {
        messages.push_back(title + ": " + text + (icon == platform::MessageIcon::Error ? " (error)" : ""));
        return platform::mrOk;
    }
    bool InputPassword(QObject* owner, std::string& password) override
    {
        ++prompts;
        lastPromptOwner = owner;
        lastPromptStart = password;
        if (!answer)
            return false;
        password = *answer;
        return true;
    }
    bool InputNewPassword(QObject*, std::string&) override { return false; }
    std::optional<std::string> BrowseForFolder(QObject*, const std::string&) override { return std::nullopt; }
    void ShellOpen(const std::string&) override {}
    void ShowHelpTopic(int topic) override { helpTopics.push_back(topic); }
    void ShowHelpContents() override {}
};

#pragma once

#include "platform/user_interaction.h"

#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Stands in for the person at the screen: answers the password prompts and
// the folder picker with prepared answers (Cancel where there is none) and
// records every message box as "Title: text", with " (error)" after it for
// the error icon, and the details of those that have them. Message boxes are answered from replies in turn, with OK
// once they run out. What is handed to the desktop and which help topics are
// asked for (0 for the contents) are kept too.
class ScriptedInteraction : public platform::UserInteraction {
public:
    std::optional<std::string> answer;     // the one-field prompt's
    std::optional<std::string> newAnswer;  // the new-password prompt's
    std::optional<std::string> folder;     // the folder picker's
    int prompts = 0;
    int newPrompts = 0;
    int pickers = 0;
    QObject* lastPromptOwner = nullptr;
    std::string lastPromptStart;
    QObject* lastPickerOwner = nullptr;
    std::string lastPickerTitle;
    std::string lastPickerStart;
    std::vector<std::string> messages;
    std::vector<std::string> details;  // of each message shown with details, in turn
    std::vector<std::pair<platform::MessageIcon, platform::MessageButtons>> messageKinds;
    std::vector<int> replies;
    std::vector<std::string> opened;
    std::vector<int> helpTopics;

    // The message boxes so far, for comparing with QCOMPARE.
    QStringList Messages() const {
        QStringList shown;
        for (const std::string& message : messages)
            shown.append(QString::fromStdString(message));
        return shown;
    }

    int ShowMessage(const std::string& text, const std::string& title, platform::MessageIcon icon,
                    platform::MessageButtons buttons) override {
        messages.push_back(title + ": " + text + (icon == platform::MessageIcon::Error ? " (error)" : ""));
        messageKinds.emplace_back(icon, buttons);
        if (replies.empty())
            return platform::mrOk;
        const int reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    }
    void ShowMessageWithDetails(const std::string& text, const std::string& shownDetails, const std::string& title,
                                platform::MessageIcon icon) override {
        messages.push_back(title + ": " + text + (icon == platform::MessageIcon::Error ? " (error)" : ""));
        messageKinds.emplace_back(icon, platform::MessageButtons::Ok);
        details.push_back(shownDetails);
    }
    bool InputPassword(QObject* owner, std::string& password) override {
        ++prompts;
        return Answer(answer, owner, password);
    }
    bool InputNewPassword(QObject* owner, std::string& password) override {
        ++newPrompts;
        return Answer(newAnswer, owner, password);
    }
    std::optional<std::string> BrowseForFolder(QObject* owner, const std::string& title,
                                               const std::string& startFolder) override {
        ++pickers;
        lastPickerOwner = owner;
        lastPickerTitle = title;
        lastPickerStart = startFolder;
        return folder;
    }
    void ShellOpen(const std::string& target) override { opened.push_back(target); }
    void ShowHelpTopic(int topic) override { helpTopics.push_back(topic); }
    void ShowHelpContents() override { helpTopics.push_back(0); }

private:
    bool Answer(const std::optional<std::string>& prepared, QObject* owner, std::string& password) {
        lastPromptOwner = owner;
        lastPromptStart = password;
        if (!prepared)
            return false;
        password = *prepared;
        return true;
    }
};

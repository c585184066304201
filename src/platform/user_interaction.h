#pragma once

#include <optional>
#include <string>

class QObject;

namespace platform {

// Outcome codes of modal windows and message boxes.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrNo = 7;

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel };

// Everything that asks the user something or leaves the program goes through
// here, so a test can answer in place of a person. Owner is the window a
// prompt belongs to; nullptr means the application (centred on the screen).
class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // A message box; mrOk or mrCancel.
    virtual int ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                            MessageButtons buttons) = 0;
    // A message box with OK alone, whose details (a list, one item a line)
    // open under a button of their own.
    virtual void ShowMessageWithDetails(const std::string& text, const std::string& details, const std::string& title,
                                        MessageIcon icon) = 0;
    // The one-field password prompt: true with the text entered on OK.
    virtual bool InputPassword(QObject* owner, std::string& password) = 0;
    // The two-field prompt for a new password: true on OK with both equal.
    virtual bool InputNewPassword(QObject* owner, std::string& password) = 0;
    // A modal choice of an existing folder, as a Windows path of the prefix;
    // it opens at startFolder (a Windows path) when that names a folder.
    virtual std::optional<std::string> BrowseForFolder(QObject* owner, const std::string& title,
                                                       const std::string& startFolder) = 0;
    // Hands a web page, mail address or folder to the desktop.
    virtual void ShellOpen(const std::string& target) = 0;
    // The help file at a topic, or at its contents.
    virtual void ShowHelpTopic(int topic) = 0;
    virtual void ShowHelpContents() = 0;
};

// The interaction in use; the program installs the real one at start-up.
UserInteraction& Interaction();
void SetInteraction(UserInteraction* interaction);

}  // namespace platform

/*
 * Encrypts and decrypts a file with a password taken from standard input. Each command first
 * builds a StandardInputPassword, which turns terminal echo off just while it reads the line, then
 * hands the text to the platform's crypt functions. The password object lives until the command
 * returns and wipes its text on every way out.
 */
#include "crypt_commands.h"

#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <iostream>

#include "platform/crypto/crypt_engine.h"
#include "platform/wipe_secret.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "qvxcab: %s\n", message.c_str());
    return 1;
}

// Typed at a terminal, the password is not echoed.
class TerminalEchoOff {
public:
    TerminalEchoOff() {
        // With a pipe or file as input, or when the settings cannot be read, active_ stays false:
        // no prompt appears and the destructor restores nothing.
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops input typed before this point. The prompt comes only after echo is
        // off, so nothing typed in answer to it shows.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (active_)
            std::fputs("Password: ", stderr);
    }
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;
    // Puts the saved settings back. The newline stands in for the user's Enter, which was not
    // echoed.
    ~TerminalEchoOff() {
        if (!active_)
            return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fputc('\n', stderr);
    }

private:
    termios saved_{};
    bool active_ = false;
};

// Holds the password read from standard input and wipes it when done.
class StandardInputPassword {
public:
    // The guard is local, so echo is back on when the constructor ends, before any file is
    // processed. The line's newline is dropped, but a carriage return before it would stay in the
    // password. End of input without text leaves it empty.
    StandardInputPassword() {
        const TerminalEchoOff echoOff;
        // Room up front, so the line is not copied around as it grows.
        text_.reserve(1024);
        std::getline(std::cin, text_);
    }
    StandardInputPassword(const StandardInputPassword&) = delete;
    StandardInputPassword& operator=(const StandardInputPassword&) = delete;
    ~StandardInputPassword() { platform::WipeSecret(text_); }

    bool Empty() const { return text_.empty(); }
    // The pointer is valid only as long as this object lives.
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace

int RunEncryptCommand(const std::string& source, const std::string& destination) {
    const StandardInputPassword password;
    if (password.Empty())
        return Fail("no password on the first line of standard input");
    // A result of 0 means failure, the reverse of the exit code returned here.
    if (platform::CryptEncryptFile(source.c_str(), destination.c_str(), password.Text()) == 0)
        return Fail("cannot encrypt " + source + " into " + destination + ": " + platform::CryptLastError());
    return 0;
}

int RunDecryptCommand(const std::string& source, const std::string& destination) {
    const StandardInputPassword password;
    if (password.Empty())
        return Fail("no password on the first line of standard input");
    if (platform::CryptDecryptFile(source.c_str(), destination.c_str(), password.Text()) == 0)
        return Fail("cannot decrypt " + source + " into " + destination + ": " + platform::CryptLastError());
    return 0;
}

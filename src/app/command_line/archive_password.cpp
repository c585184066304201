/*
 * Gets the password from one source only: an empty first line of input is refused and does not
 * fall back to the stored password.
 */
#include "app/command_line/archive_password.h"

#include "settings/options.h"

namespace app {

std::string ArchivePassword(bool fromInput, std::istream& input, std::string& refusal) {
    std::string password;
    if (fromInput) {
        std::getline(input, password);
        // getline removes only the line feed, so a line ended by CR LF still carries the carriage
        // return.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        if (password.empty())
            refusal =
                "encrypted, and an empty password was given on standard input; give the password on the "
                "first line";
        return password;
    }
    password = settings::Options.Password;
    if (password.empty())
        refusal = "encrypted, and no password is stored; give it with --password-stdin";
    return password;
}

}  // namespace app

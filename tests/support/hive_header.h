#pragma once

// The first lines of a Wine registry file, as Wine and this program write them.
//
//   WriteFile(prefix.UserHive(), testsupport::HiveHeader(testsupport::Hive::User) + "\n[Key] 0\n...");

#include <string>

namespace testsupport {

enum class Hive { User, Machine };

// The signature line's text, without its line end: a file that starts
// otherwise is no registry file.
std::string HiveSignature();

// The signature, the line naming the key everything in the hive is relative
// to, a blank line and the architecture line, each ending with "\n".
std::string HiveHeader(Hive hive);

}  // namespace testsupport

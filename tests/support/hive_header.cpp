/*
 * Builds the opening text of a Wine registry file, the full header starting with the bare
 * signature line.
 */
#include "support/hive_header.h"

namespace testsupport {

std::string HiveSignature() {
    return "WINE REGISTRY Version 2";
}

std::string HiveHeader(Hive hive) {
    // Four backslashes here are two in the text, so the machine root reads REGISTRY\\Machine.
    const std::string root = hive == Hive::User ? "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000" : "REGISTRY\\\\Machine";
    return HiveSignature() + "\n;; All keys relative to " + root + "\n\n#arch=win64\n";
}

}  // namespace testsupport

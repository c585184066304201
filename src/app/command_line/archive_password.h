#pragma once

#include <istream>
#include <string>

namespace app {

// The password that opens an encrypted archive named on the command line:
// the first line of input (without its line end) when fromInput, else the
// stored program password of the options already loaded. Empty, with why in
// refusal, when that gives none.
std::string ArchivePassword(bool fromInput, std::istream& input, std::string& refusal);

}  // namespace app

#pragma once

#include <stdexcept>

namespace backup {

// A staging step that could not put its file into the staging folder: the
// backup would lack that file, so the run fails. The text names the file by
// its Windows path and says why.
class EStagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace backup

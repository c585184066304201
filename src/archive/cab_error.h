#pragma once

#include <stdexcept>
#include <string>

namespace archive {

// Every failure the cabinet components raise themselves; the text is fixed
// English and callers compare it.
class ECabError : public std::runtime_error {
public:
    explicit ECabError(const std::string& message) : std::runtime_error(message) {}
};

// A file the open-file registry could not open or create.
class EFileStreamError : public std::runtime_error {
public:
    explicit EFileStreamError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace archive

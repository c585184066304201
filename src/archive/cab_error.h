#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace archive {

// The fixed texts of the cabinet components' errors, which callers compare.
// Two pairs differ only in case and are distinct texts.
namespace cab_text {
inline constexpr char kNotAValidFilename[] = "Not a valid filename";
inline constexpr char kNotAValidPathname[] = "Not a valid Pathname";
inline constexpr char kCouldNotCreateContext[] = "Could not Create Context";
inline constexpr char kCouldNotCreateFdiContext[] = "Could Not Create FDI Context";
inline constexpr char kCabFileNotFound[] = "Cab File not found";
inline constexpr char kNotAValidCabArchive[] = "Not a Valid Cab Archive";       // when a cabinet is listed
inline constexpr char kNotAValidCabArchiveOnRun[] = "Not A Valid Cab Archive";  // when a run opens it
inline constexpr char kInvalidPathSpecification[] = "Invalid path specification.";
inline constexpr char kRangeOutOfBounds[] = "Range Out of Bounds";
inline constexpr char kInvalidParameter[] = "Invalid parameter";       // a worker without its component
inline constexpr char kInvalidEntryParameter[] = "Invalid Parameter";  // an entry without its decompressor
inline constexpr char kFileHandleNotValid[] = "File Handle not valid";
inline constexpr char kInvalidClassTypecast[] = "Invalid class typecast";
}  // namespace cab_text

// Every failure the cabinet components raise themselves. what() is one of
// the fixed texts above; Detail() says which check failed, where there is
// more to say ("file entry 12: folder 7 of 2").
class ECabError : public std::runtime_error {
public:
    explicit ECabError(const std::string& message, std::string detail = {})
        : std::runtime_error(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

// A file the open-file registry could not open or create.
class EFileStreamError : public std::runtime_error {
public:
    explicit EFileStreamError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace archive

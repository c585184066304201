#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive {

// A file larger than one cabinet entry may hold is stored as consecutive
// pieces named after it: "<name>.001", "<name>.002", ..., the numbers as
// wide as the last one needs and never narrower than three digits, so the
// pieces sort in their order and `cat name.*` gives the file back.
inline constexpr std::size_t kNarrowestPieceNumber = 3;

// The largest entry: it lies in one folder, which counts its 32 KiB data
// blocks in 16 bits, so 2 GiB less room for the blocks a cabinet set splits
// between its cabinets.
inline constexpr std::uint32_t kLargestEntry = 2047u * 1024 * 1024;
inline constexpr std::size_t kWidestPieceNumber = 10;

// The width of the numbers of a file cut into count pieces.
std::size_t PieceNumberWidth(std::size_t count);

// The name of piece number (from 1) of name, its number width digits wide.
std::string PieceName(const std::string& name, std::size_t number, std::size_t width);

// The names of the pieces name was stored in, in their order, as far as
// exists finds them: those of the first width whose piece 1 exists, up to the
// first number that does not. Empty when no width has a piece 1.
std::vector<std::string> PieceNames(const std::string& name, const std::function<bool(const std::string&)>& exists);

}  // namespace archive

#include "archive/cab_pieces.h"

#include <algorithm>

namespace archive {

std::size_t PieceNumberWidth(std::size_t count) {
    return std::max(kNarrowestPieceNumber, std::to_string(count).size());
}

std::string PieceName(const std::string& name, std::size_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    return name + '.' + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace archive

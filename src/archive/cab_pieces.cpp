/*
 * Builds the numbered names of a split file and finds them again. PieceNames probes with names
 * from PieceName, so both agree on the padding.
 */
#include "archive/cab_pieces.h"

#include <algorithm>

namespace archive {

std::size_t PieceNumberWidth(std::size_t count) {
    // 999 pieces take three digits, 1000 take four.
    return std::max(kNarrowestPieceNumber, std::to_string(count).size());
}

std::string PieceName(const std::string& name, std::size_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    // The comparison keeps the unsigned subtraction from wrapping when the number is wider than
    // width.
    return name + '.' + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

std::vector<std::string> PieceNames(const std::string& name, const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> pieces;
    // The count is unknown here, so widths are tried upward until one yields a piece.
    for (std::size_t width = kNarrowestPieceNumber; width <= kWidestPieceNumber && pieces.empty(); ++width)
        for (std::size_t number = 1; exists(PieceName(name, number, width)); ++number)
            pieces.push_back(PieceName(name, number, width));
    return pieces;
}

}  // namespace archive

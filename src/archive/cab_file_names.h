#pragma once

#include <cstdint>
#include <string>

namespace archive {

// A directory-search mask ("*.*", "*.txt", "a?c") against a name, without
// regard to case; "*.*" takes names without a dot too, as Windows does.
bool MatchesMask(const std::string& name, const std::string& mask);

// DOS date and time of a moment, both taken as they stand (UTC, no
// conversion to or from local time). Moments before 1980 give 1980-01-01.
void UnixTimeToDosDateTime(std::int64_t unixTime, std::uint16_t& date, std::uint16_t& time);
std::int64_t DosDateTimeToUnixTime(std::uint16_t date, std::uint16_t time);

}  // namespace archive

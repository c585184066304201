/*
 * Matches file names against wildcard masks and packs moments into the DOS date and time words.
 * MatchesMask settles the two catch-all masks itself and leaves the rest to the recursive
 * MatchFrom. The two conversions share no state; a round trip loses an odd second and whatever
 * lies outside 1980 to 2107.
 */
#include "archive/cab_file_names.h"

#include <ctime>

#include "platform/text_case.h"

namespace archive {

namespace {

bool MatchFrom(const char* name, const char* mask) {
    while (*mask) {
        if (*mask == '*') {
            while (*mask == '*')
                ++mask;
            if (!*mask)
                return true;
            // Each non-empty tail of the name is tried against the mask after the star: for "a*c"
            // and "abc" the tail "bc" fails, then "c" fits.
            for (const char* rest = name; *rest; ++rest)
                if (MatchFrom(rest, mask))
                    return true;
            return MatchFrom("", mask);
        }
        if (!*name)
            return false;
        if (*mask != '?' && platform::AsciiLower(*mask) != platform::AsciiLower(*name))
            return false;
        ++mask;
        ++name;
    }
    return *name == '\0';
}

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*")
        return true;
    if (MatchFrom(name.c_str(), mask.c_str()))
        return true;
    // A name without a dot matches a mask ending in "." or ".*" as if it had one.
    return name.find('.') == std::string::npos && MatchFrom((name + ".").c_str(), mask.c_str());
}

void UnixTimeToDosDateTime(std::int64_t unixTime, std::uint16_t& date, std::uint16_t& time) {
    const std::time_t moment = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    if (!gmtime_r(&moment, &parts) || parts.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    if (parts.tm_year > 80 + 127)
        parts.tm_year = 80 + 127;
    // Year from 1980 in the top seven bits, month in four, day in five: 2024-03-05 gives (44 << 9)
    // | (3 << 5) | 5 = 0x5865.
    date = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
}

std::int64_t DosDateTimeToUnixTime(std::uint16_t date, std::uint16_t time) {
    std::tm parts{};
    parts.tm_year = 80 + (date >> 9);
    // A zero month field gives -1 here, which timegm carries back into the year before.
    parts.tm_mon = ((date >> 5) & 0x0F) - 1;
    parts.tm_mday = date & 0x1F;
    parts.tm_hour = time >> 11;
    parts.tm_min = (time >> 5) & 0x3F;
    parts.tm_sec = (time & 0x1F) * 2;
    return static_cast<std::int64_t>(timegm(&parts));
}

}  // namespace archive

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A key shorter than this is no real key: hiding it would garble every text it occurs in.
inline constexpr std::size_t MIN_SECRET_LENGTH = 8;

// `text` with every run of MIN_SECRET_LENGTH or more consecutive characters of `secret`
// replaced by "***": a whole key or any part of one, as sent or percent-encoded (%XX in
// either letter case), as a server may echo it. A secret shorter than MIN_SECRET_LENGTH
// leaves the text as it is. Gives at most `max_code_points` code points of the result and
// reads the text only as far as they need, so a long body is hidden before it is cut.
std::string hide_secret(std::string_view text, std::string_view secret,
                        std::size_t max_code_points = std::string::npos);

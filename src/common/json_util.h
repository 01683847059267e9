#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// A dictionary entry stays the service's JSON object, members in received order.
using DictionaryEntry = nlohmann::ordered_json;

namespace jsonutil {

// false, null, 0, "", [] and {} are false; every other value is true.
bool truthy(const nlohmann::ordered_json& value);

// One line, ", " and ": " separators, members in order, non-ASCII as is.
// Invalid UTF-8 in strings becomes U+FFFD instead of throwing.
std::string dump_line(const nlohmann::ordered_json& value);
void dump_line(const nlohmann::ordered_json& value, std::string& out);
// The same escaping for one string, quotes included.
void dump_string(const std::string& s, std::string& out);

// Deeper nesting than this is refused before the library's recursive code sees it: a
// document nested 100,000 levels deep would otherwise overflow the stack when it is
// copied, compared, dumped or destroyed.
constexpr std::size_t MAX_DEPTH = 64;

// Whether no array or object in `text` lies deeper than `max_depth` (brackets inside
// strings do not count). Linear, no allocation; says nothing about the rest of the syntax.
bool depth_within(std::string_view text, std::size_t max_depth = MAX_DEPTH);

// Parses text; a discarded value when the text is not JSON or is nested deeper than
// MAX_DEPTH.
nlohmann::ordered_json parse_or_discarded(const std::string& text);
nlohmann::json parse_plain_or_discarded(const std::string& text);

}  // namespace jsonutil

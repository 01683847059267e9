#pragma once

#include <nlohmann/json.hpp>

#include <string>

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

// Parses text; nullopt-like discarded value when the text is not JSON.
nlohmann::ordered_json parse_or_discarded(const std::string& text);

}  // namespace jsonutil

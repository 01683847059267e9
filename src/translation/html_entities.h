#pragma once

#include <string>
#include <string_view>

namespace html {

// Decodes named, decimal and hexadecimal character references the way an HTML
// parser does in text: legacy names such as "&amp" need no ';', the longest known
// name wins, invalid numbers become U+FFFD and 0x80-0x9F are read as windows-1252.
std::string unescape(std::string_view s);

}  // namespace html

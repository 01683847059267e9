#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text helpers. Lengths and cuts count code points, never bytes.
namespace text {

// Unicode white space: general category Zs, or bidirectional class B, S or WS.
bool is_space(char32_t cp);

std::string trim(std::string_view s);
// All white space removed.
std::string norm_text(std::string_view s);
// Runs of white space folded to one space, trimmed, full Unicode lower case.
std::string norm_def(std::string_view s);
std::string to_lower(std::string_view s);

std::size_t cp_length(std::string_view s);
std::string cp_cut(std::string_view s, std::size_t max_code_points);
// At most `max_code_points` of the text, cut at the last word boundary before that (Japanese
// words as ICU's dictionary finds them) and trimmed; cut at the limit itself when no boundary
// lies in its second half. Reads no more than a little beyond the limit.
std::string cut_at_word(std::string_view s, std::size_t max_code_points);

// Punctuation and symbols only (、。「」！…〜), no letter, digit or mark of a word; false
// for an empty text.
bool punctuation_only(std::string_view s);
// An opening bracket or quote (「, （, “) ends the text.
bool ends_opening(std::string_view s);

bool is_valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD.
std::string sanitize_utf8(std::string_view s);
// Bytes read as Latin-1, written as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);
// Decodes bytes in a declared charset; unknown charsets are read as UTF-8.
std::string decode_charset(std::string_view bytes, const std::string& charset);

// Iterates code points; invalid bytes come out as U+FFFD one byte at a time.
char32_t next_code_point(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

std::string join(const auto& items, std::string_view sep) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += sep;
    out += item;
    first = false;
  }
  return out;
}

}  // namespace text

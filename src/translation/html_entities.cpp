#include "translation/html_entities.h"

#include "common/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace html {

namespace {

struct NamedReference {
  std::string_view name;  // legacy names have no trailing ';'
  char32_t first;
  char32_t second;        // 0 when the reference stands for one code point
};

const NamedReference NAMED_REFERENCES[] = {
#include "translation/html_entities_table.inc"
};

// The replacements the HTML standard makes for numbers 0x80-0x9F; 0 keeps the number.
const std::array<char32_t, 32> WINDOWS_1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr std::size_t MAX_NAME = 32;

const NamedReference* find_named(std::string_view name) {
  auto it = std::lower_bound(std::begin(NAMED_REFERENCES), std::end(NAMED_REFERENCES), name,
                             [](const NamedReference& r, std::string_view n) { return r.name < n; });
  if (it == std::end(NAMED_REFERENCES) || it->name != name) return nullptr;
  return &*it;
}

bool is_name_char(char c) {
  return c != '\t' && c != '\n' && c != '\f' && c != ' ' && c != '<' && c != '&' && c != '#' &&
         c != ';';
}

bool is_digit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

char32_t numeric_result(std::uint32_t number) {
  if (number == 0 || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF)) return 0xFFFD;
  if (number >= 0x80 && number <= 0x9F && WINDOWS_1252[number - 0x80] != 0)
    return WINDOWS_1252[number - 0x80];
  return number;
}

// Decodes the reference that starts at s[amp] == '&'. Returns false when nothing there
// is a reference; otherwise appends the decoded text and moves `next` past what it used.
bool decode_at(std::string_view s, std::size_t amp, std::string& out, std::size_t& next) {
  std::size_t i = amp + 1;
  if (i < s.size() && s[i] == '#') {
    bool hex = i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X');
    std::size_t start = i + (hex ? 2 : 1);
    std::size_t j = start;
    std::uint32_t number = 0;
    while (j < s.size() && is_digit(s[j], hex)) {
      // Anything past the last code point is invalid; stop growing so it cannot wrap.
      if (number <= 0x10FFFF) number = number * (hex ? 16 : 10) + digit_value(s[j]);
      ++j;
    }
    if (j == start) return false;
    if (j < s.size() && s[j] == ';') ++j;
    text::append_utf8(out, numeric_result(number));
    next = j;
    return true;
  }
  std::size_t j = i;
  while (j < s.size() && j - i < MAX_NAME && is_name_char(s[j])) ++j;
  if (j == i) return false;
  std::size_t end = (j < s.size() && s[j] == ';') ? j + 1 : j;
  std::string_view name = s.substr(i, end - i);
  if (const NamedReference* r = find_named(name)) {
    text::append_utf8(out, r->first);
    if (r->second) text::append_utf8(out, r->second);
    next = end;
    return true;
  }
  // Without a match for the whole name, the longest legacy name at its start wins.
  for (std::size_t len = name.size() - 1; len >= 2; --len) {
    if (const NamedReference* r = find_named(name.substr(0, len))) {
      text::append_utf8(out, r->first);
      if (r->second) text::append_utf8(out, r->second);
      next = i + len;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string unescape(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t amp = s.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(s.substr(pos));
      break;
    }
    out.append(s.substr(pos, amp - pos));
    std::size_t next = amp + 1;
    if (!decode_at(s, amp, out, next)) out += '&';
    pos = next;
  }
  return out;
}

}  // namespace html

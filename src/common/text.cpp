/*
 * Cleans, measures, cuts and decodes UTF-8 text, answering for most ASCII by hand and asking ICU
 * about the rest. next_code_point is the shared decoder: the white-space test, trimming, folding
 * and sanitize_utf8 pass non-ASCII text through it, so its rule that a bad byte yields U+FFFD and
 * a step of one byte holds for them too. decode_charset ends in sanitize_utf8 on every path, so
 * its result is valid UTF-8. No state is kept between calls.
 */
#include "common/text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace text {

namespace {

// Both tests are needed: U+00A0 is a space separator without a white-space direction, while U+0085
// is a control character that only its direction, block separator, marks as white space.
bool icu_space(char32_t cp) {
  if (u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR) return true;
  switch (u_charDirection(static_cast<UChar32>(cp))) {
    case U_BLOCK_SEPARATOR:
    case U_SEGMENT_SEPARATOR:
    case U_WHITE_SPACE_NEUTRAL:
      return true;
    default:
      return false;
  }
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// What icu_space says of ASCII: tab, line feed, vertical tab, form feed, carriage return,
// the four information separators and space. Most text is ASCII; ICU is asked for the rest.
constexpr bool ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

void ascii_lower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The code point at pos and whether it is white space; pos moves past it.
bool space_at(std::string_view s, std::size_t& pos) {
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    ++pos;
    return ascii_space(c);
  }
  return icu_space(next_code_point(s, pos));
}

}  // namespace

bool is_space(char32_t cp) { return cp < 0x80 ? ascii_space(static_cast<unsigned char>(cp)) : icu_space(cp); }

bool punctuation_only(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const char32_t cp = next_code_point(s, at);
    if (is_space(cp)) continue;
    switch (u_charType(static_cast<UChar32>(cp))) {
      case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION: case U_CONNECTOR_PUNCTUATION:
      case U_OTHER_PUNCTUATION: case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
      case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
        break;
      default:
        return false;
    }
  }
  // A text that is empty or all white space passes the loop without being refused, so this last
  // check turns it down.
  return !trim(s).empty();
}

bool ends_opening(std::string_view s) {
  std::size_t at = 0;
  char32_t last = 0;
  while (at < s.size()) last = next_code_point(s, at);
  const auto type = u_charType(static_cast<UChar32>(last));
  return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION;
}

// pos must lie inside s: U8_NEXT reads a byte before it looks at the length. A sequence cut short,
// such as E3 81 at the end of the text, comes out as two U+FFFD, one for each byte.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  if (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) return static_cast<unsigned char>(s[pos++]);
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(pos);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  if (c < 0) {
    // U8_NEXT may skip a truncated sequence as a whole; step one byte so no text is lost.
    pos += 1;
    return 0xFFFD;
  }
  pos = static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One pass forward, since the text is decoded from the front: start is set at the first character
// that is not white space, end moves behind each one. In " a b " start is 1 and end 4, so the
// inner space stays. A start equal to the size means that none was found.
std::string trim(std::string_view s) {
  std::size_t start = s.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t at = pos;
    if (!space_at(s, pos)) {
      if (start == s.size()) start = at;
      end = pos;
    }
  }
  if (start == s.size()) return {};
  return std::string(s.substr(start, end - start));
}

std::string norm_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t at = pos;
    if (!space_at(s, pos)) out.append(s.substr(at, pos - at));
  }
  return out;
}

std::string to_lower(std::string_view s) {
  if (s.empty()) return {};
  if (is_ascii(s)) {
    // ICU lowers ASCII letters and nothing else of ASCII; no need to open a case map.
    std::string out(s);
    ascii_lower(out);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                          ucasemap_close);
  if (U_FAILURE(status)) return std::string(s);
  std::string src = sanitize_utf8(s);
  std::string out(src.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions return at once when the status passed in already holds an error, so the
    // overflow of the first attempt must be cleared.
    status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                     src.data(), static_cast<int32_t>(src.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return src;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return src;
}

std::string norm_def(std::string_view s) {
  // Folding never makes the text longer. ASCII letters are lowered on the way, as ICU would
  // lower them; ICU lowers the whole text only when it holds anything else.
  std::string folded(s.size(), '\0');
  std::size_t n = 0;
  bool in_space = false;
  bool ascii = true;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      ++pos;
      if (ascii_space(c)) {
        in_space = true;
        continue;
      }
      // The space is written only when another character follows and something precedes it, which
      // drops leading and trailing runs: "  Foo  Bar " becomes "foo bar". It stands for at least
      // one byte already read, so n never passes the end of folded.
      if (in_space && n > 0) folded[n++] = ' ';
      in_space = false;
      folded[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      continue;
    }
    const std::size_t at = pos;
    if (icu_space(next_code_point(s, pos))) {
      in_space = true;
      continue;
    }
    if (in_space && n > 0) folded[n++] = ' ';
    in_space = false;
    for (std::size_t i = at; i < pos; ++i) folded[n++] = s[i];
    ascii = false;
  }
  folded.resize(n);
  return ascii ? folded : to_lower(folded);
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so "あa", four bytes long, gives 2.
// This equals the number of code points only for valid UTF-8.
std::size_t cp_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string cp_cut(std::string_view s, std::size_t max_code_points) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == max_code_points) return std::string(s.substr(0, i));
      ++n;
    }
  }
  return std::string(s);
}

std::string cut_at_word(std::string_view s, std::size_t max_code_points) {
  const std::string head = cp_cut(s, max_code_points + 1);
  // One code point over the limit is enough to tell whether to cut. With a limit of 5, a text of 6
  // fits into head whole and only the count rules it out. A text that fits is returned untrimmed.
  if (head.size() == s.size() && cp_length(head) <= max_code_points) return std::string(s);
  // A little beyond the limit, so that the word the limit falls into is seen whole.
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(cp_cut(s, max_code_points + 32));
  // ICU's positions count UTF-16 units, where a character above U+FFFF takes two, so the limit
  // must be converted.
  const std::int32_t limit = u.moveIndex32(0, static_cast<std::int32_t>(max_code_points));
  std::int32_t at = limit;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
  if (U_SUCCESS(status) && words) {
    words->setText(u);
    at = words->isBoundary(limit) ? limit : words->preceding(limit);
    // With limit 20 a boundary at 10 is used, while one at 9 would lose more than half, so the cut
    // falls at 20.
    if (at == icu::BreakIterator::DONE || at < limit / 2) at = limit;
  }
  std::string out;
  u.tempSubString(0, at).toUTF8String(out);
  return trim(out);
}

bool is_valid_utf8(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto follows = [&](std::size_t i, unsigned char low, unsigned char high) {
    return i < s.size() && byte(i) >= low && byte(i) <= high;
  };
  std::size_t pos = 0;
  while (pos < s.size()) {
    // ASCII (a run of it eight bytes at a time), and the two- and three-byte forms of the
    // well-formed table, without ICU.
    const unsigned char c = byte(pos);
    if (c < 0x80) {
      ++pos;
      std::uint64_t eight;
      // The length is tested before the copy, which therefore stays inside the text; the mask then
      // looks at the top bit of all eight bytes at once. memcpy is used because the address need
      // not be aligned.
      while (pos + 8 <= s.size() && (std::memcpy(&eight, s.data() + pos, 8), (eight & 0x8080808080808080ULL) == 0))
        pos += 8;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF && follows(pos + 1, 0x80, 0xBF)) {
      pos += 2;
      continue;
    }
    // The second byte is limited further after two lead bytes: below A0 after E0 the form would be
    // overlong, above 9F after ED it would be a surrogate (ED A0 80 would be U+D800).
    if (c >= 0xE0 && c <= 0xEF && follows(pos + 2, 0x80, 0xBF) &&
        follows(pos + 1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF)) {
      pos += 3;
      continue;
    }
    UChar32 cp = 0;
    int32_t i = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), cp);
    if (cp < 0) return false;
    pos = static_cast<std::size_t>(i);
  }
  return true;
}

std::string sanitize_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t pos = 0;
  while (pos < s.size()) append_utf8(out, next_code_point(s, pos));
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

std::string decode_charset(std::string_view bytes, const std::string& charset) {
  std::string name = to_lower(trim(charset));
  // The Latin-1 names count as UTF-8 here, so a lone E9 byte declared as iso-8859-1 comes out as
  // U+FFFD, not as é.
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "iso-8859-1" ||
      name == "latin-1")
    return sanitize_utf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* probe = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || probe == nullptr) return sanitize_utf8(bytes);
  ucnv_close(probe);
  // Three bytes of UTF-8 for each input byte is a first estimate; on overflow ICU reports the
  // length needed and the conversion runs again.
  std::vector<char> out(bytes.size() * 3 + 16);
  status = U_ZERO_ERROR;
  int32_t n = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()),
                           bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(n) + 1);
    status = U_ZERO_ERROR;
    n = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()),
                     bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  }
  if (U_FAILURE(status)) return sanitize_utf8(bytes);
  return sanitize_utf8(std::string_view(out.data(), static_cast<std::size_t>(n)));
}

}  // namespace text

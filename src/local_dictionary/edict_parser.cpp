/*
 * Turns EUC-JP dictionary bytes into UTF-8, then cuts each line into word, reading and glosses,
 * and the glosses into senses with their codes. The line parts are views into the text they were
 * cut from, so that text has to outlive them; the glosses field is what the sense and code readers
 * take. Those readers share one rule for where codes may stand, starts_sense, and one bracket
 * scanner, next_bracket, so they agree on what is a code and what is gloss text. The only shared
 * state is the pair of character tables, filled on the first decode and only read afterwards.
 */
#include "local_dictionary/edict_parser.h"

#include "common/text.h"
#include "local_dictionary/deinflection.h"
#include "local_dictionary/edict_codes.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstring>
#include <memory>

namespace edict {

namespace {

// The UTF-8 of one two-byte code of JIS X 0208 (row and cell 0..93) and of JIS X 0212.
struct Glyph {
  // Not null-terminated: only the first size bytes count.
  char bytes[4];
  std::uint8_t size;
};

constexpr int CELLS = 94;
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Both planes are stored row after row, so a character's index is row * CELLS + cell.
struct EucTables {
  std::array<Glyph, CELLS * CELLS> jis0208{};
  std::array<Glyph, CELLS * CELLS> jis0212{};
};

// Every code of a plane, one to a line, through one ICU conversion; a code ICU cannot map
// comes back as its substitute and is replaced here.
void fill_plane(std::array<Glyph, CELLS * CELLS>& plane, bool supplementary) {
  std::string euc;
  // Four bytes are the longest line written below: the 0x8F prefix, two code bytes and the line
  // break.
  euc.reserve(plane.size() * 4);
  for (int row = 0; row < CELLS; ++row)
    for (int cell = 0; cell < CELLS; ++cell) {
      if (supplementary) euc += '\x8F';
      euc += static_cast<char>(0xA1 + row);
      euc += static_cast<char>(0xA1 + cell);
      euc += '\n';
    }
  std::string utf8(euc.size() * 3, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t size = ucnv_convert("UTF-8", "EUC-JP", utf8.data(), static_cast<int32_t>(utf8.size()),
                                    euc.data(), static_cast<int32_t>(euc.size()), &status);
  // Line n of the output belongs to glyph n, as both follow the row and cell order of the loops
  // above. The line breaks keep the two in step however many bytes a code turns into.
  std::size_t pos = 0;
  for (Glyph& glyph : plane) {
    std::string_view one;
    // A failed conversion leaves every glyph as U+FFFD instead of stopping the load. The status is
    // tested first because on overflow ICU returns the size it needed, which is larger than the
    // buffer.
    if (U_SUCCESS(status) && pos < static_cast<std::size_t>(size)) {
      const std::size_t end = std::string_view(utf8.data(), size).find('\n', pos);
      one = std::string_view(utf8.data() + pos, (end == std::string_view::npos ? size : end) - pos);
      pos = end == std::string_view::npos ? size : end + 1;
    }
    // The size test also guards the copy below, as a glyph has room for four bytes.
    if (one.empty() || one.size() > 4 || one == "\x1A" || !text::is_valid_utf8(one)) one = REPLACEMENT;
    std::memcpy(glyph.bytes, one.data(), one.size());
    glyph.size = static_cast<std::uint8_t>(one.size());
  }
}

// A function-local static is initialised by one thread while others wait, so concurrent first
// calls are fine; the first one pays for building both planes.
const EucTables& euc_tables() {
  // Never destroyed: a loading thread left running at exit may still read them.
  static const EucTables& tables = *[] {
    auto* t = new EucTables();
    fill_plane(t->jis0208, false);
    fill_plane(t->jis0212, true);
    return t;
  }();
  return tables;
}

// These are exactly 94 values, so subtracting 0xA1 gives 0..93 and a table index never leaves its
// plane.
bool in_range(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The codes inside one bracket, split at commas. False when any of them is unknown.
template <class Each>
bool each_code(std::string_view inside, Each&& each) {
  // Calls each at least once: empty contents give one empty code, and "n," gives "n" and then an
  // empty one. The walk stops at the first code that each refuses.
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = inside.find(',', pos);
    const std::string_view code =
        trim_spaces(inside.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (!each(code)) return false;
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

// The limit of three digits keeps std::stoi in sense_number from overflowing.
bool is_number(std::string_view s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_code_bracket(std::string_view inside) {
  if (is_number(inside)) return true;
  return each_code(inside, [](std::string_view code) { return find_code(code) != nullptr; });
}

// The bracket at the start of s (after spaces): its contents and where it ends, or nothing.
bool next_bracket(std::string_view s, std::size_t& pos, std::string_view& inside) {
  // The caller's pos moves only on success, so after a failed call it still marks the end of the
  // last bracket read.
  std::size_t at = pos;
  while (at < s.size() && s[at] == ' ') ++at;
  if (at >= s.size() || s[at] != '(') return false;
  // Searching for either parenthesis refuses nested ones: in "(a (b) c)" the next one found is
  // '(', so this is no bracket.
  const std::size_t close = s.find_first_of("()", at + 1);
  if (close == std::string_view::npos || s[close] != ')') return false;
  inside = s.substr(at + 1, close - at - 1);
  pos = close + 1;
  return true;
}

bool is_entry_marker(std::string_view gloss) {
  // EDICT2's "EntL1234567X" sequence numbers.
  if (!gloss.starts_with("EntL") || gloss.size() < 5) return false;
  for (std::size_t i = 4; i < gloss.size(); ++i)
    if ((gloss[i] < '0' || gloss[i] > '9') && !(i + 1 == gloss.size() && gloss[i] == 'X')) return false;
  return true;
}

// Moves every "(See X, Y)" of the gloss into see_also.
void take_see_also(std::string& gloss, std::vector<std::string>& see_also) {
  std::size_t at;
  // Each pass erases what it found, so searching again from the start comes to an end. A "(See "
  // that is never closed stays in the text.
  while ((at = gloss.find("(See ")) != std::string::npos) {
    const std::size_t close = gloss.find(')', at);
    if (close == std::string::npos) return;
    // 5 is the length of "(See ". The view points into gloss, so the targets are copied out before
    // the erase below.
    const std::string_view inside(gloss.data() + at + 5, close - at - 5);
    each_code(inside, [&](std::string_view target) {
      if (!target.empty()) see_also.emplace_back(target);
      return true;
    });
    gloss.erase(at, close + 1 - at);
  }
  gloss = std::string(trim_spaces(gloss));
}

}  // namespace

std::string decode_euc_jp(std::string_view bytes) {
  std::string out(max_decoded_size(bytes.size()), '\0');
  out.resize(decode_euc_jp(bytes, out.data()));
  return out;
}

std::size_t decode_euc_jp(std::string_view bytes, char* const out) {
  // At most three bytes for each byte read: an invalid byte becomes U+FFFD.
  const EucTables& tables = euc_tables();
  char* w = out;
  // Read as unsigned, since with a signed char bytes from 0x80 up would be negative and fail the
  // range tests.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  auto put = [&w](std::string_view s) {
    std::memcpy(w, s.data(), s.size());
    w += s.size();
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      ++p;
    } else if (in_range(c) && p + 1 < end && in_range(p[1])) {
      // For the bytes A4 A2 (あ) the index is 3 * 94 + 1 = 283.
      const Glyph& g = tables.jis0208[(c - 0xA1) * CELLS + (p[1] - 0xA1)];
      put({g.bytes, g.size});
      p += 2;
    } else if (c == 0x8E && p + 1 < end && p[1] >= 0xA1 && p[1] <= 0xDF) {
      // Half-width katakana U+FF61..U+FF9F: EF BD A1..BF, EF BE 80..9F.
      const unsigned cp = 0xFF61 + (p[1] - 0xA1);
      *w++ = static_cast<char>(0xEF);
      *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
      p += 2;
    } else if (c == 0x8F && p + 2 < end && in_range(p[1]) && in_range(p[2])) {
      const Glyph& g = tables.jis0212[(p[1] - 0xA1) * CELLS + (p[2] - 0xA1)];
      put({g.bytes, g.size});
      p += 3;
    } else {
      // Only one byte is skipped, so a slash or line break after a broken lead byte is still read
      // as itself.
      put(REPLACEMENT);
      ++p;
    }
  }
  return static_cast<std::size_t>(w - out);
}

bool starts_sense(std::string_view gloss, bool first_gloss) {
  if (first_gloss) return true;
  std::size_t pos = 0;
  std::string_view inside;
  if (!next_bracket(gloss, pos, inside)) return false;
  if (is_number(inside)) return true;
  // One part of speech is enough, but every code beside it must be known too.
  bool pos_code = false;
  const bool known = each_code(inside, [&](std::string_view code) {
    const Code* c = find_code(code);
    pos_code = pos_code || (c != nullptr && c->kind == CodeKind::pos);
    return c != nullptr;
  });
  return known && pos_code;
}

std::size_t leading_codes_end(std::string_view gloss, bool first_gloss) {
  if (!starts_sense(gloss, first_gloss)) return 0;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::string_view inside;
  while (next_bracket(gloss, pos, inside) && is_code_bracket(inside)) {
    // The end moves only after a bracket of known codes, past the spaces behind it. "(n) (1) dog"
    // gives 8, the place of "dog".
    end = pos;
    while (end < gloss.size() && gloss[end] == ' ') ++end;
  }
  return end;
}

int sense_number(std::string_view gloss_codes) {
  std::size_t pos = 0;
  std::string_view inside;
  while (next_bracket(gloss_codes, pos, inside))
    if (is_number(inside)) return std::stoi(std::string(inside));
  return 0;
}

bool parse_line(std::string_view line, LineParts& out) {
  // Cleared first, so a LineParts reused from line to line keeps nothing of the one before.
  out = LineParts{};
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t space = line.find(' ');
  if (space == 0 || space == std::string_view::npos) return false;
  out.word = line.substr(0, space);
  std::size_t pos = space + 1;
  if (pos < line.size() && line[pos] == '[') {
    const std::size_t close = line.find(']', pos);
    if (close == std::string_view::npos) return false;
    out.reading = line.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    if (pos < line.size() && line[pos] == ' ') ++pos;
  }
  if (pos >= line.size() || line[pos] != '/') return false;
  std::string_view glosses = line.substr(pos + 1);
  // Codes of the form stand first, before the first sense's own.
  std::string_view inside;
  std::size_t at = 0;
  while (next_bracket(glosses, at, inside)) {
    bool form = true;
    const bool known = each_code(inside, [&](std::string_view code) {
      const Code* c = find_code(code);
      form = form && c != nullptr && c->kind == CodeKind::form;
      return c != nullptr;
    });
    // A bracket mixing a form code with another kind stays whole in the glosses, as nothing has
    // been removed yet at this point.
    if (!known || !form) break;
    out.irregular = true;
    while (at < glosses.size() && glosses[at] == ' ') ++at;
    glosses.remove_prefix(at);
    at = 0;
  }
  // The common mark is a field of its own: "phosphorus (P)" is the element's symbol.
  if (glosses == "(P)/" || glosses.ends_with("/(P)/")) {
    out.common = true;
    // Takes off "(P)/" but leaves the slash before it: "dog/(P)/" becomes "dog/".
    glosses.remove_suffix(4);
  }
  // The last gloss ends with '/'; a cut line keeps what it has.
  out.glosses = glosses;
  return !out.word.empty();
}

std::vector<Sense> parse_senses(std::string_view glosses) {
  std::vector<Sense> senses;
  // Codes read before the sense they belong to exists wait in these two lists. In "(n) (1)
  // dog/hound/(2) spy/" the "n" waits until "(1)" opens a sense and takes it; "hound" joins that
  // sense, and "(2)" opens another with no part of speech of its own.
  std::vector<std::string_view> pending_pos;
  std::vector<std::string_view> pending_tags;
  bool open = false;  // a numbered sense still taking codes before its first gloss
  std::size_t pos = 0;
  while (pos < glosses.size()) {
    std::size_t end = glosses.find('/', pos);
    if (end == std::string_view::npos) end = glosses.size();
    const std::string_view gloss = glosses.substr(pos, end - pos);
    // Must be read before pos moves on to the next gloss.
    const bool first_gloss = pos == 0;
    pos = end + 1;
    if (gloss == "(P)" || is_entry_marker(gloss)) continue;

    std::size_t at = 0;
    std::size_t text_start = 0;
    std::string_view inside;
    const bool codes = starts_sense(gloss, first_gloss);
    while (codes && next_bracket(gloss, at, inside) && is_code_bracket(inside)) {
      if (is_number(inside)) {
        Sense sense;
        sense.parts_of_speech = std::move(pending_pos);
        sense.tags = std::move(pending_tags);
        pending_pos.clear();
        pending_tags.clear();
        senses.push_back(std::move(sense));
        open = true;
      } else {
        each_code(inside, [&](std::string_view code) {
          // Never null here, as is_code_bracket has already found every code of this bracket.
          const Code* c = find_code(code);
          // In "(n,uk) dog/" no sense exists yet, so both codes wait. Codes of the form, being
          // neither kind, add nothing here.
          if (c->kind == CodeKind::pos) {
            (open ? senses.back().parts_of_speech : pending_pos).push_back(c->name);
          } else if (c->kind == CodeKind::tag) {
            (open || (!senses.empty() && pending_pos.empty()) ? senses.back().tags : pending_tags)
                .push_back(c->name);
          }
          return true;
        });
      }
      text_start = at;
    }
    std::string text(trim_spaces(gloss.substr(text_start)));
    std::vector<std::string> see_also;
    take_see_also(text, see_also);
    // A gloss of codes alone adds no text, and its waiting codes pass to the next gloss; one
    // holding only a "(See ...)" still counts.
    if (text.empty() && see_also.empty()) continue;
    // Parts of speech without a number begin a sense of their own.
    if (senses.empty() || (!open && !pending_pos.empty())) {
      Sense sense;
      sense.parts_of_speech = std::move(pending_pos);
      senses.push_back(std::move(sense));
      pending_pos.clear();
    }
    Sense& sense = senses.back();
    sense.tags.insert(sense.tags.end(), pending_tags.begin(), pending_tags.end());
    pending_tags.clear();
    // With its first gloss in place the sense takes no more parts of speech directly: a later one
    // without a number starts a new sense.
    open = false;
    if (!text.empty()) sense.glosses.push_back(std::move(text));
    for (auto& target : see_also) sense.see_also.push_back(std::move(target));
  }
  // Codes after the last gloss (a cut line) are kept on the last sense.
  if (!pending_pos.empty() || !pending_tags.empty()) {
    // A list cut right after its codes, such as "(n)", still gives one sense, with no glosses.
    if (senses.empty()) senses.emplace_back();
    Sense& last = senses.back();
    last.parts_of_speech.insert(last.parts_of_speech.end(), pending_pos.begin(), pending_pos.end());
    last.tags.insert(last.tags.end(), pending_tags.begin(), pending_tags.end());
  }
  return senses;
}

void for_each_code(std::string_view glosses, const std::function<void(std::string_view)>& emit) {
  std::size_t pos = 0;
  while (pos < glosses.size()) {
    std::size_t end = glosses.find('/', pos);
    if (end == std::string_view::npos) end = glosses.size();
    const std::string_view gloss = glosses.substr(pos, end - pos);
    const bool first_gloss = pos == 0;
    pos = end + 1;
    std::size_t at = 0;
    std::string_view inside;
    while (starts_sense(gloss, first_gloss) && next_bracket(gloss, at, inside) && is_code_bracket(inside)) {
      // Going on is enough to pass a sense number, since next_bracket has already moved at beyond
      // it.
      if (is_number(inside)) continue;
      each_code(inside, [&](std::string_view code) {
        emit(code);
        return true;
      });
    }
  }
}

std::uint32_t word_classes(std::string_view glosses) {
  std::uint32_t classes = 0;
  // The bits of all senses are merged, so a word that is a noun in one sense and a verb in another
  // carries the classes of both codes.
  for_each_code(glosses, [&classes](std::string_view code) { classes |= deinflection::code_classes(code); });
  return classes;
}

}  // namespace edict

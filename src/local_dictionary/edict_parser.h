#pragma once

#include <cstdint>
#include <string>
#include <functional>
#include <string_view>
#include <vector>

// Reading EDICT: the file's encoding, one line's parts, and the senses of a gloss list.
namespace edict {

// EUC-JP bytes as UTF-8. The character table comes from ICU's converter, built once; the
// bytes are then decoded by table, as ICU's own conversion of the whole file is several
// times slower. Invalid sequences become U+FFFD.
std::string decode_euc_jp(std::string_view bytes);
// The same into a buffer of at least max_decoded_size(bytes.size()) bytes; returns the size.
std::size_t decode_euc_jp(std::string_view bytes, char* out);
constexpr std::size_t max_decoded_size(std::size_t bytes) { return bytes * 3 + 16; }

// One line: "WORD [READING] /gloss/gloss/.../" or "KANA /gloss/.../".
struct LineParts {
  std::string_view word;     // the written form, or the kana of a line without reading
  std::string_view reading;  // empty for a line without reading
  std::string_view glosses;  // from the first gloss to the last '/', codes of the form cut off
  bool common = false;       // "(P)"
  bool irregular = false;    // the form carries a code such as iK or ok
};

// False for a line without the gloss list (the file's header line is skipped by the caller).
bool parse_line(std::string_view line, LineParts& out);

struct Sense {
  std::vector<std::string_view> parts_of_speech;  // the service's names
  std::vector<std::string_view> tags;
  std::vector<std::string> glosses;
  std::vector<std::string> see_also;
};

// The senses of a gloss list. Bracketed codes at the start of a gloss become parts of
// speech, tags or sense numbers only when every code of the bracket is known; anything else
// stays in the gloss text, and no gloss is dropped.
std::vector<Sense> parse_senses(std::string_view glosses);

// The deinflection::Class bits of every part of speech of the gloss list.
std::uint32_t word_classes(std::string_view glosses);

// Calls emit(gloss text) for every gloss without its leading codes; for the English index.
template <class Emit>
void for_each_gloss_text(std::string_view glosses, Emit&& emit);

// Calls emit(gloss text, sense number or 0) for every gloss with text, without reading the
// codes' meanings: for matching many entries quickly. "(See …)" stays in the text.
template <class Emit>
void for_each_gloss(std::string_view glosses, Emit&& emit);

// Calls emit(code) for every code of the glosses' code brackets (n, v5k, vt, uk, ...).
void for_each_code(std::string_view glosses, const std::function<void(std::string_view)>& emit);

// The sense number among the code brackets at a gloss's start, or 0.
int sense_number(std::string_view gloss_codes);

// How much of a gloss's start is code brackets: their end, or 0. Codes stand only where a
// sense starts: in the first gloss, or in a gloss whose first bracket is a sense number or
// holds a part of speech; a later gloss's "(male) loser" is text.
std::size_t leading_codes_end(std::string_view gloss, bool first_gloss);
// Whether the gloss starts a sense by the rule above.
bool starts_sense(std::string_view gloss, bool first_gloss);

}  // namespace edict

template <class Emit>
void edict::for_each_gloss_text(std::string_view glosses, Emit&& emit) {
  std::size_t pos = 0;
  while (pos < glosses.size()) {
    std::size_t end = glosses.find('/', pos);
    if (end == std::string_view::npos) end = glosses.size();
    std::string_view gloss = glosses.substr(pos, end - pos);
    gloss.remove_prefix(leading_codes_end(gloss, pos == 0));
    if (!gloss.empty()) emit(gloss);
    pos = end + 1;
  }
}

template <class Emit>
void edict::for_each_gloss(std::string_view glosses, Emit&& emit) {
  std::size_t pos = 0;
  while (pos < glosses.size()) {
    std::size_t end = glosses.find('/', pos);
    if (end == std::string_view::npos) end = glosses.size();
    std::string_view gloss = glosses.substr(pos, end - pos);
    const std::size_t codes = leading_codes_end(gloss, pos == 0);
    pos = end + 1;
    const int number = codes == 0 ? 0 : sense_number(gloss.substr(0, codes));
    gloss.remove_prefix(codes);
    if (!gloss.empty() && gloss != "(P)") emit(gloss, number);
  }
}

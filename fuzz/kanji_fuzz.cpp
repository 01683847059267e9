// KANJIDIC2 read from arbitrary bytes; every kanji it finds must come back whole.
//
// Input: the file, any bytes.
#include "common/errors.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "kanji/kanji_dictionary.h"

#include <string>

namespace {

void check_texts(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    FUZZ_CHECK(!t.empty());
    FUZZ_CHECK(text::is_valid_utf8(t));
    FUZZ_CHECK(t.find('\0') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<const KanjiDictionary> kanji;
  try {
    kanji = KanjiDictionary::from_bytes(file);
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == "KanjiError");
    return 0;
  }
  // A literal may come from a character reference or CDATA, so the kanji are taken from the
  // dictionary itself; each must come back whole under its own code point.
  const std::vector<char32_t> codes = kanji->code_points();
  FUZZ_CHECK(!codes.empty() && codes.size() == kanji->size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const char32_t c = codes[i];
    FUZZ_CHECK(i == 0 || codes[i - 1] < c);
    const auto k = kanji->find(c);
    FUZZ_CHECK(k.has_value());
    std::string literal;
    text::append_utf8(literal, c);
    FUZZ_CHECK(k->literal == literal);
    check_texts(k->on);
    check_texts(k->kun);
    check_texts(k->meanings);
    FUZZ_CHECK(k->strokes >= 0 && k->strokes <= 255 && k->grade >= 0 && k->grade <= 255);
    FUZZ_CHECK(k->jlpt >= 0 && k->jlpt <= 255 && k->radical >= 0 && k->radical <= 255);
    FUZZ_CHECK(k->frequency >= 0 && k->frequency <= 65535);
  }
  return 0;
}

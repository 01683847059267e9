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
  FUZZ_CHECK(kanji->size() > 0);
  // Every literal is one code point of the input; look each of them up.
  std::size_t found = 0;
  const std::string clean = text::sanitize_utf8(file);
  for (std::size_t pos = 0; pos < clean.size();) {
    const char32_t c = text::next_code_point(clean, pos);
    const auto k = kanji->find(c);
    if (!k) continue;
    ++found;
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
  FUZZ_CHECK(found > 0);
  return 0;
}

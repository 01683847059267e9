// AnkiConnect's answers as a hostile server may send them: refused (not JSON, nested too
// deep, of another shape) or taken, the error text one line and cut, the name lists capped.
#include "anki/anki_connect.h"
#include "common/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    const nlohmann::json result = anki_result(body);
    bool cut = false;
    try {
      const auto names = anki_names(result, &cut);
      FUZZ_CHECK(names.size() <= AnkiConnect::MAX_NAMES);
      for (const std::string& name : names) FUZZ_CHECK(text::cp_cut(name, AnkiConnect::MAX_NAME) == name);
    } catch (const AnkiError&) {
    }
  } catch (const AnkiError& e) {
    const std::string what = e.what();
    FUZZ_CHECK(text::is_valid_utf8(what));
    FUZZ_CHECK(what.find('\n') == std::string::npos);
    FUZZ_CHECK(text::cp_cut(what, AnkiConnect::MAX_MESSAGE + 1).size() == what.size());
  }
  return 0;
}

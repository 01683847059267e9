// The answer bodies of the keyless endpoint, Google Cloud Translation and DeepL, read as the
// engines read them. The first byte picks the parser and the declared charset.
#include "common/errors.h"
#include "common/text.h"
#include "dictionary/safe_session.h"
#include "fuzz_support.h"
#include "translation/engine_answers.h"
#include "translation/hide_secret.h"

namespace {

const char* const CHARSETS[] = {"", "utf-8", "iso-8859-1", "x-unknown"};
const long ERROR_STATUSES[] = {400, 403, 429, 500};
// No 8 consecutive characters of it may show in an error message.
const std::string FUZZ_KEY = "AIza0123-key";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  HttpResponse response;
  response.status = 200;
  response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  response.charset = CHARSETS[(selector >> 2) & 3];

  try {
    switch (selector & 3) {
      case 0:
        FUZZ_CHECK(text::is_valid_utf8(free_answer(response)));
        break;
      case 1:
        for (const std::string& r : google_answer(response)) FUZZ_CHECK(text::is_valid_utf8(r));
        break;
      case 2:
        for (const std::string& r : deepl_answer(response)) FUZZ_CHECK(text::is_valid_utf8(r));
        break;
      default: {
        const long status = ERROR_STATUSES[(selector >> 4) & 3];
        const std::string message = google_error_message(response.text(), FUZZ_KEY);
        FUZZ_CHECK(text::is_valid_utf8(message));
        for (std::size_t at = 0; at + MIN_SECRET_LENGTH <= FUZZ_KEY.size(); ++at)
          FUZZ_CHECK(message.find(FUZZ_KEY.substr(at, MIN_SECRET_LENGTH)) == std::string::npos);
        const std::string hint = google_error_hint(status, message);
        if (status == 403 || status == 429) FUZZ_CHECK(!hint.empty());
        if (status == 500) FUZZ_CHECK(hint.empty());
        break;
      }
    }
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == "ResponseError" || e.kind() == "JSONDecodeError");
  }
  return 0;
}

// fix_header_text and safe_url on a redirect target as raw header bytes.
#include "common/text.h"
#include "dictionary/safe_session.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string fixed = fix_header_text(raw);
  FUZZ_CHECK(text::is_valid_utf8(fixed));
  if (text::is_valid_utf8(raw)) FUZZ_CHECK(fixed == raw);

  std::string url;
  bool refused = false;
  try {
    url = safe_url(fixed);
  } catch (const HttpError& e) {
    FUZZ_CHECK(e.kind() == "InvalidURL");
    refused = true;
  }
  if (!refused) {
    // What goes to the HTTP client is ASCII and carries no fragment.
    FUZZ_CHECK(fuzz::is_ascii(url));
    FUZZ_CHECK(url.find('#') == std::string::npos);
    // Repairing a repaired target changes nothing when the host needed no IDNA.
    if (fuzz::is_ascii(fixed)) FUZZ_CHECK(safe_url(url) == url);
  }

  // The same bytes as the "Location" of a redirect response.
  static SafeSession session;
  HttpResponse response;
  response.status = 302;
  response.is_redirect = true;
  response.headers = {{"Location", std::string(raw)}};
  try {
    const std::optional<std::string> target = session.get_redirect_target(response);
    FUZZ_CHECK(!refused);
    FUZZ_CHECK(raw.empty() ? !target : target == url);
  } catch (const HttpError&) {
    FUZZ_CHECK(refused);
  }
  return 0;
}

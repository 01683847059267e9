// A local dictionary built from arbitrary file bytes, searched with arbitrary keywords:
// its pages, their API form, and the completions.
//
// Input: one byte whose low two bits give the page (0 tests a page below 1), the EDICT file
// (EUC-JP), the separator line, then keywords, one a line.
#include "common/errors.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "local_dictionary_checks.h"
#include "local_dictionary/local_dictionary.h"

#include <set>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int page = data[0] & 3;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view file = fuzz::take_part(rest);
  std::shared_ptr<const LocalDictionary> dictionary;
  try {
    // Without the MeCab dictionary: reading its word costs for every input would take most of
    // the run.
    dictionary = LocalDictionary::from_bytes(file, "");
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(e.kind() == "DictionaryError");
    return 0;
  }
  FUZZ_CHECK(dictionary->entry_count() > 0);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view keyword = rest.substr(0, end);
    fuzz::check_page(*dictionary, keyword, page);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}

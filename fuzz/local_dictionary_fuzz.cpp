// A local dictionary built from arbitrary file bytes, searched with arbitrary keywords:
// its pages, their API form, and the completions.
//
// Input: one byte whose low two bits give the page (0 tests a page below 1), the EDICT file
// (EUC-JP), the separator line, then keywords, one a line.
#include "common/errors.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "local_dictionary/local_dictionary.h"

#include <set>
#include <string>

namespace {

void check_page(const LocalDictionary& d, std::string_view keyword, int page) {
  const nlohmann::json answer = d.api_page(keyword, page);
  FUZZ_CHECK(answer["meta"]["status"] == 200);
  const nlohmann::json& data = answer["data"];
  FUZZ_CHECK(data.is_array());
  FUZZ_CHECK(data.size() <= static_cast<std::size_t>(LocalDictionary::PAGE_SIZE));
  if (page < 1) FUZZ_CHECK(data.empty());
  (void)answer.dump();  // throws on text that is not UTF-8
  std::set<std::string> slugs;
  for (const auto& entry : data) {
    FUZZ_CHECK(slugs.insert(entry["slug"].get<std::string>()).second);
    FUZZ_CHECK(!entry["japanese"].empty());
    for (const auto& sense : entry["senses"])
      for (const auto& definition : sense["english_definitions"]) FUZZ_CHECK(!definition.get<std::string>().empty());
  }
  // The next page repeats nothing of this one, and holds entries unless this one is the last.
  const nlohmann::json next = d.api_page(keyword, page + 1);
  for (const auto& entry : next["data"]) FUZZ_CHECK(!slugs.contains(entry["slug"].get<std::string>()));
  const LocalDictionary::Page found = d.search(keyword, page);
  FUZZ_CHECK(nlohmann::json(found.entries) == data);
  FUZZ_CHECK(found.last == (page < 1 || next["data"].empty()));

  const auto words = d.completions(keyword);
  FUZZ_CHECK(words.size() <= LocalDictionary::COMPLETIONS);
  for (const std::string& word : words) FUZZ_CHECK(!word.empty() && text::is_valid_utf8(word));
}

}  // namespace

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
    check_page(*dictionary, keyword, page);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}

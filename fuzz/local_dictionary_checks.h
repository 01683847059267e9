#pragma once

#include "common/text.h"
#include "fuzz_support.h"
#include "local_dictionary/local_dictionary.h"

#include <set>
#include <string>

namespace fuzz {

// One page of a keyword's results, in both of its forms, against the next page and the
// completions: what every search must keep, whatever the dictionary holds. `sound` when the
// index was built here: then slugs are unique. One read from a tampered file may name two
// entries alike, which shows them with the same link and harms nothing else.
inline void check_page(const LocalDictionary& d, std::string_view keyword, int page, bool sound = true) {
  const nlohmann::json answer = d.api_page(keyword, page);
  FUZZ_CHECK(answer["meta"]["status"] == 200);
  const nlohmann::json& data = answer["data"];
  FUZZ_CHECK(data.is_array());
  FUZZ_CHECK(data.size() <= static_cast<std::size_t>(LocalDictionary::PAGE_SIZE));
  if (page < 1) FUZZ_CHECK(data.empty());
  (void)answer.dump();  // throws on text that is not UTF-8
  std::set<std::string> slugs;
  for (const auto& entry : data) {
    FUZZ_CHECK(slugs.insert(entry["slug"].get<std::string>()).second || !sound);
    FUZZ_CHECK(!entry["japanese"].empty());
    for (const auto& sense : entry["senses"])
      for (const auto& definition : sense["english_definitions"]) FUZZ_CHECK(!definition.get<std::string>().empty());
  }
  // The next page repeats nothing of this one, and holds entries unless this one is the last.
  const nlohmann::json next = d.api_page(keyword, page + 1);
  for (const auto& entry : next["data"]) FUZZ_CHECK(!slugs.contains(entry["slug"].get<std::string>()) || !sound);
  const LocalDictionary::Page found = d.search(keyword, page);
  FUZZ_CHECK(nlohmann::json(found.entries) == data);
  FUZZ_CHECK(found.last == (page < 1 || next["data"].empty()));

  const auto words = d.completions(keyword);
  FUZZ_CHECK(words.size() <= LocalDictionary::COMPLETIONS);
  for (const std::string& word : words) FUZZ_CHECK(!word.empty() && text::is_valid_utf8(word));
}

}  // namespace fuzz

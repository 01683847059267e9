#pragma once

#include "common/json_util.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A Japanese-English dictionary read from an EDICT file (EUC-JP, one line per written form
// and reading), answering word searches with entries in the shape of the dictionary
// service's word-search API. Immutable once built, so any number of threads may search it
// at once.
class LocalDictionary {
 public:
  static constexpr const char* EDICT_PATH = "/usr/share/edict/edict";
  static constexpr int PAGE_SIZE = 20;
  static constexpr std::size_t COMPLETIONS = 10;

  // Reads and indexes the file. Throws VelmoriError (kind "DictionaryError") when it cannot
  // be read or holds no entry.
  static std::shared_ptr<const LocalDictionary> load(const std::string& path = EDICT_PATH);
  // The same from the file's bytes (EUC-JP).
  static std::shared_ptr<const LocalDictionary> from_bytes(std::string_view euc_jp);

  // One page of a keyword's results.
  struct Page {
    std::vector<DictionaryEntry> entries;
    bool last = true;                     // no later page holds an entry
  };

  // Entries PAGE_SIZE at a time, page from 1; none after the last page, for a page below 1
  // or for an empty keyword.
  Page search(std::string_view keyword, int page) const;
  // The same page as the word-search API carries it: {"meta": {"status": 200}, "data": [...]}.
  nlohmann::json api_page(std::string_view keyword, int page) const;
  // The body of a word-search API page that holds these entries, members in that order.
  static DictionaryEntry api_body(std::vector<DictionaryEntry> entries);
  // Up to `limit` headwords whose written form or reading starts with `prefix`, common first.
  std::vector<std::string> completions(std::string_view prefix,
                                       std::size_t limit = COMPLETIONS) const;
  std::size_t entry_count() const;

  ~LocalDictionary();
  LocalDictionary(const LocalDictionary&) = delete;
  LocalDictionary& operator=(const LocalDictionary&) = delete;

 private:
  struct Data;
  explicit LocalDictionary(std::unique_ptr<Data> data);
  std::unique_ptr<Data> _data;
};

#pragma once

#include "common/json_util.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Japanese proper names from ENAMDICT (people, places, stations, companies, works), found by
// their exact written form or reading. Its index is kept as a file, as the words' is: built
// once, mapped, checked, built again when ENAMDICT changes. Immutable once loaded, so any
// number of threads may search it at once.
class NameDictionary {
 public:
  static constexpr const char* ENAMDICT_PATH = "/usr/share/edict/enamdict";
  static constexpr const char* INDEX_FILE_NAME = "enamdict.index";
  static constexpr std::size_t PAGE_SIZE = 20;

  // Reads the file (EUC-JP), its index kept in `index_dir` (empty: in memory only). Throws
  // VelmoriError (kind "NamesError") when the file cannot be read or holds no name.
  static std::shared_ptr<const NameDictionary> load(const std::string& path = ENAMDICT_PATH,
                                                    const std::string& index_dir = "");
  static std::shared_ptr<const NameDictionary> from_bytes(std::string_view euc_jp);
  // An index file's bytes, checked as a file is: throws VelmoriError (kind "IndexError") when
  // they are no whole, sound names index.
  static std::shared_ptr<const NameDictionary> from_index(std::string_view image);

  // The names written or read as the keyword (kana folded as for words), at most `limit`:
  // those read as `reading` first (MeCab's reading of the keyword, katakana; empty: none),
  // then those known as more kinds of name, then in the file's order. Each is an entry in
  // the word-search API's shape, with its labels and romanised form in Ukrainian beside.
  std::vector<DictionaryEntry> search(std::string_view keyword, std::size_t limit = PAGE_SIZE,
                                      std::string_view reading = {}) const;
  // The name a word of a split text most likely is: written so, and read as MeCab reads it
  // (katakana) when one is; nothing when no name is written so.
  // At most this many names written alike are looked at for one choice: a crafted index
  // with millions of keys of one word costs no more than this.
  static constexpr std::size_t MAX_BEST_CANDIDATES = 256;
  std::optional<DictionaryEntry> best(std::string_view written, std::string_view reading) const;

  std::size_t size() const;
  bool mapped() const;
  // The index file's bytes as they would be written: for tests and fuzzing.
  std::string image() const;

  ~NameDictionary();
  NameDictionary(const NameDictionary&) = delete;
  NameDictionary& operator=(const NameDictionary&) = delete;

 private:
  struct Data;
  explicit NameDictionary(std::unique_ptr<Data> data);
  std::unique_ptr<Data> _data;
};

// A name's entry in the word-search API's shape, from one line of ENAMDICT (UTF-8); nothing
// for a line of no name.
std::optional<DictionaryEntry> name_entry(std::string_view line);

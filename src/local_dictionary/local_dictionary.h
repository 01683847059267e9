#pragma once

#include "common/json_util.h"
#include "local_dictionary/index_file.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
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
  // Debian's IPAdic for MeCab, compiled (mecab-ipadic-utf8).
  static constexpr const char* MECAB_DIR = "/var/lib/mecab/dic/ipadic-utf8";
  static constexpr int PAGE_SIZE = 20;
  static constexpr std::size_t COMPLETIONS = 10;
  // The longest keyword searched, in characters: the window cuts a longer text at a word.
  static constexpr std::size_t MAX_KEYWORD_CHARS = 1000;

  static constexpr const char* INDEX_FILE_NAME = "edict.index";

  // What a load tells and asks on its way; every member may be empty.
  struct LoadSteps {
    // A dictionary built from EDICT, as soon as it can be searched: before its index file
    // is written.
    std::function<void(std::shared_ptr<const LocalDictionary>)> ready;
    // True once nobody waits for the load: no index file is written, and one being written
    // is given up, its temporary file removed.
    std::function<bool()> stopped;
  };

  // Reads and indexes the file, ranking words by the MeCab dictionary in `mecab_dir` (empty:
  // none). Throws VelmoriError (kind "DictionaryError") when EDICT cannot be read or holds no
  // entry; without the MeCab dictionary it searches as before and `missing()` says so.
  // With `index_dir`, the index is kept there as a file (INDEX_FILE_NAME) and mapped at
  // later loads: made at the first load and again when EDICT, the MeCab dictionary or the
  // file's format has changed, or the file fails a check. A folder that cannot be written, or
  // that is not the user's private folder, leaves the index in memory. A dictionary built here
  // is handed to `steps.ready` before the file is written; the one returned is then read from
  // the file.
  static std::shared_ptr<const LocalDictionary> load(const std::string& path = EDICT_PATH,
                                                     const std::string& mecab_dir = MECAB_DIR,
                                                     const std::string& index_dir = "",
                                                     const LoadSteps& steps = {});
  // The same from the file's bytes (EUC-JP).
  static std::shared_ptr<const LocalDictionary> from_bytes(std::string_view euc_jp,
                                                           const std::string& mecab_dir = MECAB_DIR);
  // The dictionary of an index file's bytes, checked as a file is: throws VelmoriError (kind
  // "IndexError") when they are no whole, sound index. Searched without the analyser.
  static std::shared_ptr<const LocalDictionary> from_index(std::string_view image);
  // What the dictionary lacks to search at its best (the MeCab dictionary), in Japanese for
  // the status line, to be shown once; empty when nothing is missing.
  const std::string& missing() const;

  // One page of a keyword's results. How they were found travels with them: the words of a
  // text that was split, in order, and on page 1's first entry, when an inflected keyword leads
  // to it, "_found_as" ({"keyword": "たべました", "form": "ввічлива форма, минулий час"}); in a
  // split text, on the entry of each inflected word, with that word as the keyword.
  struct Page {
    std::vector<DictionaryEntry> entries;
    bool last = true;                     // no later page holds an entry
    std::vector<std::string> split;
    // Words of the split text that MeCab marks as proper nouns and no entry names: where in
    // `entries` a name would stand, on the first page.
    struct NameSlot {
      std::size_t at;
      std::string written;
      std::string reading;  // katakana, or empty
    };
    std::vector<NameSlot> names;
    // The keyword is a name as a whole (新宿駅): searched unsplit, the names go first.
    bool whole_name = false;
    // What the status line says about the keyword, on page 1: tags this dictionary cannot
    // answer, a list cut short. Empty when there is nothing to say.
    std::string note;
    // Which names the keyword asks for: beside the words, none (#words), or only them
    // (#names); and the text to look them up by (the keyword without its tags).
    enum class Names { beside, none, only } names_wanted = Names::beside;
    std::string names_text;
    bool kanji_first = false;  // #kanji: the kanji cards of the keyword's kanji before the words
  };

  // Whether a text is written as a name of the names' dictionary.
  using NameTest = std::function<bool(std::string_view written)>;

  // Entries PAGE_SIZE at a time, page from 1; none after the last page, for a page below 1
  // or for an empty keyword. With `is_name`, a text that is a name as a whole is not split,
  // and a proper noun that runs on into a name in a text (新宿|駅) is that one name.
  Page search(std::string_view keyword, int page, const NameTest& is_name = {}) const;
  // The same page as the word-search API carries it: {"meta": {"status": 200}, "data": [...]},
  // with "_split" when the text was split.
  nlohmann::json api_page(std::string_view keyword, int page) const;
  // The body of a word-search API page that holds these entries, members in that order.
  static DictionaryEntry api_body(std::vector<DictionaryEntry> entries);
  // Up to `limit` headwords whose written form or reading starts with `prefix`, common first.
  std::vector<std::string> completions(std::string_view prefix,
                                       std::size_t limit = COMPLETIONS) const;
  // MeCab's reading (katakana) of a text that it reads as one word; empty otherwise or without
  // the MeCab dictionary.
  std::string reading(std::string_view text) const;
  std::size_t entry_count() const;
  // Whether the index was read from its file (mapped under a read lease, copied when the
  // lease breaks, so that a change of the file afterwards never reaches a search).
  bool mapped() const;
  // The memory the index owns: small buffers when read from a file, and the file's bytes
  // once they are copied (no lease, or a lease broken).
  std::size_t owned_bytes() const;

  ~LocalDictionary();
  LocalDictionary(const LocalDictionary&) = delete;
  LocalDictionary& operator=(const LocalDictionary&) = delete;

 private:
  struct Data;
  explicit LocalDictionary(std::unique_ptr<Data> data);
  static std::unique_ptr<Data> build(std::string_view euc_jp, const std::string& mecab_dir);
  static std::unique_ptr<Data> open_index(const local_dict::index_file::Folder& folder,
                                          const local_dict::index_file::Origin& origin);
  std::unique_ptr<Data> _data;
};

#pragma once

#include "local_dictionary/big_memory.h"
#include "local_dictionary/entry_store.h"
#include "local_dictionary/index_file.h"
#include "local_dictionary/query.h"
#include "local_dictionary/table.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace local_dict {

// Sorted keys over every written form and reading (katakana folded to hiragana), and the
// English words of every entry's glosses, for the searches of a keyword.
class SearchIndex {
 public:
  static SearchIndex build(const EntryStore& store);
  // The index of a checked index file, read in place, over its store. Throws VelmoriError
  // (kind index_file::ERROR_KIND) when a key or a word points outside the store.
  static SearchIndex open(const index_file::Image& image, const EntryStore& store);
  void save(index_file::Contents& contents) const;

  // The entries for a keyword, best first, each once. The order is total, so a page of it
  // is the same on every call.
  std::vector<std::uint32_t> search(const EntryStore& store, std::string_view keyword) const;
  // The entries of a keyword with tags, wildcards or quotes (not plain()), best first. A tag
  // alone lists its words by frequency; a wildcard or a tag lists at most MAX_LISTED, and
  // `cut` says when more matched.
  std::vector<std::uint32_t> search(const EntryStore& store, const Query& query, bool& cut) const;
  static constexpr std::size_t MAX_LISTED = 1000;

  // The entries a Japanese word names, best first: its exact matches and the dictionary forms
  // it may be inflected from, with no prefix matches.
  std::vector<std::uint32_t> word(const EntryStore& store, std::string_view word) const;
  // How the entry is reached from the inflected keyword, in words ("ввічлива форма, минулий
  // час"); empty when the keyword names it as typed or no rule reaches it.
  std::string inflection(const EntryStore& store, std::string_view keyword, std::uint32_t entry) const;
  // Whether the keyword is a written form or reading of some entry.
  bool is_headword(std::string_view keyword) const;

  // Up to `limit` headwords starting with the prefix, common first, then shorter keys.
  std::vector<std::string> complete(const EntryStore& store, std::string_view prefix, std::size_t limit) const;

  // The entry's headword, with "-N" after it when N-1 entries before it share that headword.
  std::string slug(const EntryStore& store, std::uint32_t entry) const;

  std::size_t bytes() const;

 private:
  struct Key {
    std::uint32_t off;
    std::uint32_t entry;
    std::uint16_t len;
    std::uint16_t rank;    // how common the form's line is, lower first
    std::uint8_t primary;  // 1 for a form of the entry's headword line
    std::uint8_t unused[3];  // named, so that the file's bytes are the same on every build
  };
  static_assert(sizeof(Key) == 16, "the index file's layout: change index_file::FORMAT");
  std::string_view key_text(const Key& k) const { return {_key_text.data() + k.off, k.len}; }
  void build_keys(const EntryStore& store);
  void build_words(const EntryStore& store);
  std::pair<std::size_t, std::size_t> range(std::string_view folded, bool prefix) const;
  // The first key not below q.
  std::size_t lower_bound(std::string_view q) const;
  void build_sample();

  // Japanese: exact matches, then dictionary forms of an inflected word, then prefixes.
  void japanese(const EntryStore& store, const std::string& folded, bool with_prefix,
                std::vector<std::uint32_t>& out) const;
  // Exact matches and dictionary forms of an inflected word as (score, entry), lower first.
  void japanese_scored(const EntryStore& store, const std::string& folded,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const;
  void exact(const EntryStore& store, std::string_view folded, std::uint32_t classes,
             std::vector<std::uint32_t>& out) const;
  // The same as (rank of the form that matched, entry).
  void exact(const EntryStore& store, std::string_view folded, std::uint32_t classes,
             std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const;
  void prefixed(const EntryStore& store, std::string_view folded, std::vector<std::uint32_t>& out) const;
  // English: (score, entry) of the entries with a gloss that is the keyword or its base form,
  // lower first, and after them the other entries whose glosses hold the keyword.
  // With `as_typed`, only the phrase itself: no base forms, no article left out.
  void english(const EntryStore& store, std::string_view keyword,
               std::vector<std::pair<std::uint32_t, std::uint32_t>>& exact_glosses,
               std::vector<std::uint32_t>& holding, bool as_typed = false) const;

  // What the tags of a query accept: each entry's features, and for codes without a feature
  // the entries that carry them.
  struct Filter {
    const Query* query = nullptr;
    const std::vector<std::uint64_t>* features = nullptr;
    std::vector<std::uint64_t> allowed;  // one bit an entry, when codes are asked for
    bool operator()(std::uint32_t entry) const;
  };
  Filter filter(const EntryStore& store, const Query& query) const;
  // Wildcards over the written forms and readings, and over the English glosses.
  // `typed`: the pattern as typed, before katakana was folded.
  void japanese_wildcard(const EntryStore& store, const Filter& accept, const std::string& pattern,
                         std::string_view typed, std::vector<std::uint32_t>& out, bool& cut) const;
  void english_wildcard(const EntryStore& store, const Filter& accept, const std::string& pattern,
                        std::vector<std::uint32_t>& out, bool& cut) const;

  // Made at the first search that needs them, never for a plain keyword: each entry's
  // features for tags, and the entries by how common they are.
  struct Lazy {
    std::once_flag once;
    std::vector<std::uint64_t> features;
    std::vector<std::uint32_t> by_rank;
    // The entries of each code, in entry order, for a code without a feature (#v5k).
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> codes;
    // Every lower-case word of the glosses once, by its hash in _words, for English wildcards.
    std::once_flag vocabulary_once;
    std::vector<std::pair<std::uint32_t, std::string>> vocabulary;
  };
  const Lazy& lazy(const EntryStore& store) const;
  const Lazy& vocabulary(const EntryStore& store) const;

  std::shared_ptr<Lazy> _lazy = std::make_shared<Lazy>();

  Table<char> _key_text;  // in the keys' order, each text once
  // The first eight bytes of every SAMPLE_STRIDE-th key, made at load (50 KB): a search
  // starts there and reads a few pages of the keys, not one in each step.
  static constexpr std::size_t SAMPLE_STRIDE = 64;
  std::vector<std::uint64_t> _sample;
  Table<Key, big_memory::Allocator<Key>> _keys;
  Table<std::uint64_t, big_memory::Allocator<std::uint64_t>> _words;  // (hash of a lower-case gloss word << 32) | entry, sorted
  // Every gloss as a keyword names it ("to eat" also as "eat"), by hash, with where it stands.
  struct Gloss {
    std::uint32_t hash;
    std::uint32_t entry;
    std::uint8_t sense;     // from 0
    std::uint8_t position;  // in its sense, from 0
    std::uint8_t others;    // the other glosses of its sense
    std::uint8_t unused;
  };
  static_assert(sizeof(Gloss) == 12, "the index file's layout: change index_file::FORMAT");
  Table<Gloss, big_memory::Allocator<Gloss>> _glosses;
};

// The lower-case ASCII words of a text, for the English index and its keywords.
std::uint32_t word_hash(std::string_view lower_word);

}  // namespace local_dict

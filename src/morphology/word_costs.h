#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How common a word is, by the word costs of MeCab's IPAdic (a lower cost is a more common
// word), keyed by dictionary form and reading.
namespace morphology {

// Debian's mecab-ipadic-utf8 dictionary, compiled.
inline constexpr const char* IPADIC_DIR = "/var/lib/mecab/dic/ipadic-utf8";

class WordCosts {
 public:
  // The costs of every dictionary-form word of the compiled dictionary (sys.dic) in the
  // folder; empty, with the reason in `error`, when it is missing or not a dictionary this
  // reader knows (UTF-8, format 102). The file's lexicon is read directly: asking MeCab for
  // each of EDICT's 180,000 words would take seconds at every start.
  static WordCosts read(const std::string& dic_dir, std::string* error = nullptr);

  // The lowest cost of the word with that dictionary form and reading (katakana or
  // hiragana), leaving out proper names.
  std::optional<int> cost(std::string_view written, std::string_view reading) const;
  bool empty() const { return _count == 0; }
  std::size_t size() const { return _count; }

 private:
  void insert(std::uint64_t hash48, std::uint16_t biased_cost);
  // Open addressing: (48-bit hash of form and reading << 16) | (cost + 32768), 0 for a free
  // slot; a power of two in size, at most half full.
  std::vector<std::uint64_t> _slots;
  std::size_t _count = 0;
};

}  // namespace morphology

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A compiled MeCab dictionary (sys.dic, unk.dic) as it lies in its file. MeCab itself checks
// only the magic number and the size, then trusts every offset in it: whatever is handed to
// MeCab or read here is checked first.
namespace morphology {

struct Token {
  std::uint16_t lc_attr;
  std::uint16_t rc_attr;
  std::uint16_t pos_id;
  std::int16_t wcost;
  std::uint32_t feature;
  std::uint32_t compound;
};
static_assert(sizeof(Token) == 16);

class DictionaryFile {
 public:
  // Maps the file and checks its header and layout; `error()` says what is wrong.
  explicit DictionaryFile(const std::string& path);
  ~DictionaryFile();
  DictionaryFile(const DictionaryFile&) = delete;
  DictionaryFile& operator=(const DictionaryFile&) = delete;

  // Empty when the header and the layout are sound.
  const std::string& error() const { return _error; }
  std::uint32_t lexicon_size() const { return _lexicon_size; }
  Token token(std::size_t i) const;
  std::string_view features() const { return _features; }
  // Every token's connection ids below the sizes of the matrix, every feature inside the
  // features, and every trie node inside the trie and pointing at tokens that exist; empty
  // when so, else what is not.
  std::string check_tokens(std::uint32_t left_size, std::uint32_t right_size) const;

 private:
  std::string _path;
  std::string _error;
  const char* _map = nullptr;
  std::size_t _size = 0;
  std::uint32_t _lexicon_size = 0, _left_size = 0, _right_size = 0;
  std::string_view _trie, _tokens, _features;
};

// Whether MeCab may load the dictionary in the folder (sys.dic, unk.dic, matrix.bin): empty
// when it may, else why not.
std::string check_dictionary(const std::string& dic_dir);

}  // namespace morphology

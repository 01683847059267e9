#include "morphology/dictionary_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace morphology {

namespace {

// A header of ten 32-bit numbers and the charset, the double-array trie, the tokens, then
// the features as NUL-terminated strings.
constexpr std::uint32_t MAGIC_ID = 0xef718f77u;
constexpr std::uint32_t VERSION = 102;
constexpr std::size_t HEADER = 10 * 4 + 32;
// A trie node's children lie at base + byte + 1.
constexpr std::int64_t CHILD_SPAN = 257;

std::uint32_t u32_at(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

DictionaryFile::DictionaryFile(const std::string& path) : _path(path) {
  // Not blocking on a FIFO put in its place; a folder or a device is refused by its type.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    _error = "cannot read " + path;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    _error = "cannot read " + path;
    return;
  }
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    _error = "cannot read " + path;
    return;
  }
  _map = static_cast<const char*>(p);
  _size = static_cast<std::size_t>(st.st_size);
  if (_size < HEADER) {
    _error = path + " is too short";
    return;
  }
  const std::uint32_t magic = u32_at(_map);
  const std::uint32_t version = u32_at(_map + 4);
  _lexicon_size = u32_at(_map + 12);
  _left_size = u32_at(_map + 16);
  _right_size = u32_at(_map + 20);
  const std::uint32_t dsize = u32_at(_map + 24);
  const std::uint32_t tsize = u32_at(_map + 28);
  const std::uint32_t fsize = u32_at(_map + 32);
  const std::string_view charset(_map + 40, strnlen(_map + 40, 32));
  if ((magic ^ MAGIC_ID) != _size || version != VERSION) {
    _error = path + " is not a MeCab dictionary of format " + std::to_string(VERSION);
    return;
  }
  if (charset != "UTF-8" && charset != "utf-8" && charset != "utf8") {
    _error = path + " is in " + std::string(charset) + ", not UTF-8";
    return;
  }
  if (static_cast<std::uint64_t>(HEADER) + dsize + tsize + fsize > _size ||
      static_cast<std::uint64_t>(_lexicon_size) * sizeof(Token) > tsize) {
    _error = path + " is cut short";
    return;
  }
  _trie = std::string_view(_map + HEADER, dsize);
  _tokens = std::string_view(_map + HEADER + dsize, tsize);
  _features = std::string_view(_tokens.data() + tsize, fsize);
}

DictionaryFile::~DictionaryFile() {
  if (_map != nullptr) ::munmap(const_cast<char*>(_map), _size);
}

Token DictionaryFile::token(std::size_t i) const {
  Token t;
  std::memcpy(&t, _tokens.data() + i * sizeof(Token), sizeof(Token));
  return t;
}

std::string DictionaryFile::check_tokens(std::uint32_t left_size, std::uint32_t right_size) const {
  if (!_error.empty()) return _error;
  const std::string damaged = _path + " is damaged: ";
  if (_left_size != left_size || _right_size != right_size) return damaged + "its sizes differ from matrix.bin's";
  // MeCab reads a feature up to its NUL.
  if (_features.empty() || _features.back() != '\0') return damaged + "an unterminated feature";
  for (std::uint32_t i = 0; i < _lexicon_size; ++i) {
    const Token t = token(i);
    // MeCab's connection cost is matrix[right id of the left word + left size * left id of the right word].
    if (t.rc_attr >= left_size || t.lc_attr >= right_size) return damaged + "a connection id outside the matrix";
    if (t.feature >= _features.size()) return damaged + "a feature outside the file";
  }
  // Darts units: a negative base holds a value (token index << 8 | count) and is checked
  // against its own place, so no transition reaches it as a node; a base of zero or more is
  // the place of the node's children.
  const std::size_t units = _trie.size() / 8;
  if (units == 0 || _trie.size() % 8 != 0) return damaged + "no trie";
  for (std::size_t u = 0; u < units; ++u) {
    const auto base = static_cast<std::int32_t>(u32_at(_trie.data() + u * 8));
    if (base >= 0) {
      if (base + CHILD_SPAN > static_cast<std::int64_t>(units)) return damaged + "a trie node outside the trie";
    } else {
      if (u32_at(_trie.data() + u * 8 + 4) != u) return damaged + "a trie value in a node's place";
      const std::uint64_t value = static_cast<std::uint64_t>(-(static_cast<std::int64_t>(base) + 1));
      if ((value >> 8) + (value & 0xFF) > _lexicon_size) return damaged + "a trie value outside the tokens";
    }
  }
  return {};
}

std::string check_dictionary(const std::string& dic_dir) {
  const std::string matrix_path = dic_dir + "/matrix.bin";
  std::uint32_t left = 0, right = 0;
  {
    const int fd = ::open(matrix_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    unsigned char head[4] = {};
    const bool read = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, 4) == 4;
    if (fd >= 0) ::close(fd);
    if (!read) return "cannot read " + matrix_path;
    left = head[0] | (head[1] << 8);
    right = head[2] | (head[3] << 8);
    if (static_cast<std::uint64_t>(st.st_size) != 4 + 2ull * left * right) return matrix_path + " is damaged";
  }
  for (const char* name : {"/sys.dic", "/unk.dic"}) {
    const DictionaryFile file(dic_dir + name);
    std::string error = file.check_tokens(left, right);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace morphology

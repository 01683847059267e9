#include "morphology/word_costs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace morphology {

namespace {

// sys.dic: a header of ten 32-bit numbers and the charset, the double-array trie, the
// tokens, then the features as NUL-terminated strings.
constexpr std::uint32_t MAGIC_ID = 0xef718f77u;
constexpr std::uint32_t VERSION = 102;
constexpr std::size_t HEADER = 10 * 4 + 32;
constexpr int VERB_OFFSET = 1000;
constexpr int ADJECTIVE_OFFSET = 500;

struct Token {
  std::uint16_t lc_attr;
  std::uint16_t rc_attr;
  std::uint16_t pos_id;
  std::int16_t wcost;
  std::uint32_t feature;
  std::uint32_t compound;
};
static_assert(sizeof(Token) == 16);

class Mapped {
 public:
  explicit Mapped(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        _data = static_cast<const char*>(p);
        _size = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~Mapped() {
    if (_data != nullptr) ::munmap(const_cast<char*>(_data), _size);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  const char* data() const { return _data; }
  std::size_t size() const { return _size; }

 private:
  const char* _data = nullptr;
  std::size_t _size = 0;
};

std::uint32_t u32_at(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// FNV-1a over the form, a separator and the reading with katakana as hiragana.
std::uint64_t key_hash(std::string_view written, std::string_view reading) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (char c : written) add(static_cast<unsigned char>(c));
  add(0);
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const auto c = static_cast<unsigned char>(reading[i]);
    // Katakana ァ..ヶ (E3 82 A1 .. E3 83 B6) lies 0x60 code points above its hiragana.
    if (c == 0xE3 && i + 2 < reading.size()) {
      const auto b1 = static_cast<unsigned char>(reading[i + 1]);
      const auto b2 = static_cast<unsigned char>(reading[i + 2]);
      unsigned cp = 0x3000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if (cp >= 0x30A1 && cp <= 0x30F6) cp -= 0x60;
      add(0xE3);
      add(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
      add(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
      i += 2;
      continue;
    }
    add(c);
  }
  return h >> 16;
}

// The first nine comma-separated fields of the NUL-terminated feature at p, in one pass;
// false when it has fewer than eight.
bool split_fields(const char* p, const char* end, std::string_view (&fields)[8]) {
  int n = 0;
  const char* start = p;
  for (; p < end && *p != '\0'; ++p) {
    if (*p != ',') continue;
    fields[n++] = std::string_view(start, static_cast<std::size_t>(p - start));
    start = p + 1;
    if (n == 8) return true;
  }
  if (n == 7) {
    fields[7] = std::string_view(start, static_cast<std::size_t>(p - start));
    return true;
  }
  return false;
}

}  // namespace

WordCosts WordCosts::read(const std::string& dic_dir, std::string* error) {
  WordCosts costs;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return WordCosts{};
  };
  const std::string path = dic_dir + "/sys.dic";
  const Mapped file(path);
  if (file.data() == nullptr) return fail("cannot read " + path);
  const char* d = file.data();
  if (file.size() < HEADER) return fail(path + " is too short");
  const std::uint32_t magic = u32_at(d);
  const std::uint32_t version = u32_at(d + 4);
  const std::uint32_t lexsize = u32_at(d + 12);
  const std::uint32_t dsize = u32_at(d + 24);
  const std::uint32_t tsize = u32_at(d + 28);
  const std::uint32_t fsize = u32_at(d + 32);
  const std::string_view charset(d + 40, strnlen(d + 40, 32));
  if ((magic ^ MAGIC_ID) != file.size() || version != VERSION)
    return fail(path + " is not a MeCab dictionary of format " + std::to_string(VERSION));
  if (charset != "UTF-8" && charset != "utf-8" && charset != "utf8")
    return fail(path + " is in " + std::string(charset) + ", not UTF-8");
  if (static_cast<std::uint64_t>(HEADER) + dsize + tsize + fsize > file.size() ||
      static_cast<std::uint64_t>(lexsize) * sizeof(Token) > tsize)
    return fail(path + " is cut short");
  const char* tokens = d + HEADER + dsize;
  const std::string_view features(tokens + tsize, fsize);

  // The features in the order they lie in the file: read in token order they are scattered
  // over 30 MB, and the cache misses would cost more than the reading.
  std::vector<std::uint64_t> by_feature(lexsize);
  for (std::uint32_t i = 0; i < lexsize; ++i) {
    Token t;
    std::memcpy(&t, tokens + static_cast<std::size_t>(i) * sizeof(Token), sizeof(Token));
    by_feature[i] = (static_cast<std::uint64_t>(t.feature) << 16) | static_cast<std::uint16_t>(t.wcost + 32768);
  }
  std::sort(by_feature.begin(), by_feature.end());
  std::size_t slots = 1;
  while (slots < static_cast<std::size_t>(lexsize) / 2) slots <<= 1;  // about a third are dictionary forms
  costs._slots.assign(slots, 0);
  for (const std::uint64_t item : by_feature) {
    const std::uint64_t offset = item >> 16;
    if (offset >= features.size()) continue;
    // IPAdic: part of speech, three subclasses, conjugation type and form, dictionary form,
    // reading, pronunciation. Conjugated forms other than the dictionary form are left out.
    std::string_view f[8];
    if (!split_fields(features.data() + offset, features.data() + features.size(), f)) continue;
    if (f[1] == "固有名詞") continue;
    if (f[5] != "*" && f[5] != "基本形") continue;
    const std::string_view base = f[6];
    const std::string_view reading = f[7];
    if (base.empty() || reading.empty() || base == "*") continue;
    // A verb's or adjective's cost carries its conjugation: as a word it is more common than
    // a noun of the same cost.
    int cost = static_cast<int>(item & 0xFFFF) - 32768;
    if (f[0] == "動詞") cost -= VERB_OFFSET;
    else if (f[0] == "形容詞") cost -= ADJECTIVE_OFFSET;
    costs.insert(key_hash(base, reading), static_cast<std::uint16_t>(std::clamp(cost, -32768, 32767) + 32768));
  }
  return costs;
}

void WordCosts::insert(std::uint64_t hash48, std::uint16_t biased_cost) {
  if (_count * 2 >= _slots.size()) {
    // Grown when the dictionary holds more dictionary forms than foreseen.
    std::vector<std::uint64_t> old(_slots.size() * 2, 0);
    old.swap(_slots);
    _count = 0;
    for (std::uint64_t slot : old)
      if (slot != 0) insert(slot >> 16, static_cast<std::uint16_t>(slot & 0xFFFF));
  }
  const std::size_t mask = _slots.size() - 1;
  // A zero hash would read as a free slot.
  if (hash48 == 0) hash48 = 1;
  for (std::size_t i = hash48 & mask;; i = (i + 1) & mask) {
    std::uint64_t& slot = _slots[i];
    if (slot == 0) {
      slot = (hash48 << 16) | biased_cost;
      ++_count;
      return;
    }
    if ((slot >> 16) == hash48) {
      // The lowest cost of the word's parts of speech.
      if (biased_cost < (slot & 0xFFFF)) slot = (hash48 << 16) | biased_cost;
      return;
    }
  }
}

std::optional<int> WordCosts::cost(std::string_view written, std::string_view reading) const {
  if (_slots.empty()) return std::nullopt;
  std::uint64_t h = key_hash(written, reading);
  if (h == 0) h = 1;
  const std::size_t mask = _slots.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = _slots[i];
    if (slot == 0) return std::nullopt;
    if ((slot >> 16) == h) return static_cast<int>(slot & 0xFFFF) - 32768;
  }
}

}  // namespace morphology

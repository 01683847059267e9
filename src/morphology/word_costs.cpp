#include "morphology/word_costs.h"

#include "morphology/dictionary_file.h"

#include <algorithm>
#include <cstring>

namespace morphology {

namespace {

constexpr int VERB_OFFSET = 1000;
constexpr int ADJECTIVE_OFFSET = 500;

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
  // A dictionary MeCab could not use safely is used for nothing.
  if (std::string bad = check_dictionary(dic_dir); !bad.empty()) return fail(bad);
  const DictionaryFile file(dic_dir + "/sys.dic");
  if (!file.error().empty()) return fail(file.error());
  const std::uint32_t lexsize = file.lexicon_size();
  const std::string_view features = file.features();

  // The features in the order they lie in the file: read in token order they are scattered
  // over 30 MB, and the cache misses would cost more than the reading.
  std::vector<std::uint64_t> by_feature(lexsize);
  for (std::uint32_t i = 0; i < lexsize; ++i) {
    const Token t = file.token(i);
    by_feature[i] = (static_cast<std::uint64_t>(t.feature) << 16) | static_cast<std::uint16_t>(t.wcost + 32768);
  }
  std::sort(by_feature.begin(), by_feature.end());
  std::size_t slots = 2;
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
  // Never more than half full, so a probe always meets a free slot.
  if ((_count + 1) * 2 > _slots.size()) {
    // Grown when the dictionary holds more dictionary forms than foreseen.
    std::vector<std::uint64_t> old(std::max<std::size_t>(_slots.size() * 2, 2), 0);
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

#include "local_dictionary/search_index.h"

#include "common/text.h"
#include "local_dictionary/deinflection.h"
#include "local_dictionary/edict_codes.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/kana.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_set>

namespace local_dict {

namespace {

// Deinflection results are checked against the classes read from the glosses.
constexpr bool same_bits(deinflection::Form a, edict::WordClass b) {
  return static_cast<unsigned>(a) == static_cast<unsigned>(b);
}
static_assert(same_bits(deinflection::ICHIDAN, edict::ICHIDAN) && same_bits(deinflection::GODAN, edict::GODAN) &&
              same_bits(deinflection::GODAN_IKU, edict::GODAN_IKU) && same_bits(deinflection::KURU, edict::KURU) &&
              same_bits(deinflection::SURU, edict::SURU) && same_bits(deinflection::SURU_NOUN, edict::SURU_NOUN) &&
              same_bits(deinflection::ADJ_I, edict::ADJ_I));

std::uint64_t prefix_of(std::string_view s) {
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < 8; ++i)
    p = (p << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  return p;
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Calls each(word) for the lower-case ASCII words of s.
template <class Each>
void each_word(std::string_view s, std::string& buffer, Each&& each) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && !is_word_char(s[i])) ++i;
    buffer.clear();
    while (i < s.size() && is_word_char(s[i])) buffer += lower(s[i++]);
    if (!buffer.empty()) each(std::string_view(buffer));
  }
}

// Sorts by the upper 32 bits, 16 at a time. The sort is stable, so values pushed in order
// of their lower bits come out fully sorted.
template <class Vector>
void radix_sort_upper(Vector& v) {
  Vector tmp(v.size());
  std::vector<std::size_t> count(1 << 16);
  for (int shift = 32; shift < 64; shift += 16) {
    std::fill(count.begin(), count.end(), 0);
    for (std::uint64_t x : v) ++count[(x >> shift) & 0xFFFF];
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t n = c;
      c = sum;
      sum += n;
    }
    for (std::uint64_t x : v) tmp[count[(x >> shift) & 0xFFFF]++] = x;
    v.swap(tmp);
  }
}

// A gloss as a keyword would name it: lower case, without bracketed notes and surplus spaces.
void gloss_core(std::string_view gloss, std::string& out) {
  out.clear();
  int depth = 0;
  for (char c : gloss) {
    if (c == '(') ++depth;
    else if (c == ')') depth = std::max(0, depth - 1);
    else if (depth == 0) {
      if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
      out += lower(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

bool whole_word_at(std::string_view text, std::size_t at, std::size_t len) {
  return (at == 0 || !is_word_char(text[at - 1])) &&
         (at + len == text.size() || !is_word_char(text[at + len]));
}

bool contains_words(std::string_view lower_text, std::string_view phrase) {
  for (std::size_t at = lower_text.find(phrase); at != std::string_view::npos;
       at = lower_text.find(phrase, at + 1))
    if (whole_word_at(lower_text, at, phrase.size())) return true;
  return false;
}

template <class T>
void append_new(std::vector<std::uint32_t>& out, std::unordered_set<std::uint32_t>& seen, const T& entries) {
  for (std::uint32_t e : entries)
    if (seen.insert(e).second) out.push_back(e);
}

constexpr std::size_t MAX_KEYWORD_BYTES = 4096;

}  // namespace

std::uint32_t word_hash(std::string_view lower_word) {
  std::uint32_t h = 2166136261u;
  for (char c : lower_word) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

SearchIndex SearchIndex::build(const EntryStore& store) {
  SearchIndex index;
  // The two halves share nothing: the English words are indexed on a second thread.
  std::thread words([&] { index.build_words(store); });
  try {
    index.build_keys(store);
  } catch (...) {
    words.join();
    throw;
  }
  words.join();
  return index;
}

void SearchIndex::build_keys(const EntryStore& store) {
  SearchIndex& index = *this;
  index._keys.reserve(store.line_count() * 2);
  index._key_text.reserve(store.line_count() * 24);
  auto add_key = [&index](std::string_view form, std::uint32_t entry, bool primary) {
    const std::size_t off = index._key_text.size();
    kana::fold_append(index._key_text, form);
    const std::size_t len = index._key_text.size() - off;
    if (len == 0 || len > 0xFFFF) {
      index._key_text.resize(off);
      return;
    }
    index._keys.push_back({prefix_of(std::string_view(index._key_text).substr(off, len)),
                           static_cast<std::uint32_t>(off), entry, static_cast<std::uint16_t>(len), primary});
  };
  for (std::uint32_t e = 0; e < store.size(); ++e) {
    bool first = true;
    for (std::uint32_t id : store.lines_of(e)) {
      const Line& line = store.line(id);
      const std::string_view written = store.written(line);
      if (!written.empty()) add_key(written, e, first);
      add_key(store.kana(line), e, first);
      first = false;
    }
  }
  auto& keys = index._keys;
  std::sort(keys.begin(), keys.end(), [&index](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // Equal prefixes: the bytes both keys have of the first eight are equal.
    const std::string_view ta = index.key_text(a);
    const std::string_view tb = index.key_text(b);
    const std::size_t skip = std::min({std::size_t{8}, ta.size(), tb.size()});
    const int c = ta.substr(skip).compare(tb.substr(skip));
    if (c != 0) return c < 0;
    if (a.entry != b.entry) return a.entry < b.entry;
    return a.primary > b.primary;
  });
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [&index](const Key& a, const Key& b) {
                           return a.entry == b.entry && index.key_text(a) == index.key_text(b);
                         }),
             keys.end());
  keys.shrink_to_fit();
}

void SearchIndex::build_words(const EntryStore& store) {
  std::string buffer;
  auto& words = _words;
  words.reserve(store.size() * 8);
  for (std::uint32_t e = 0; e < store.size(); ++e) {
    edict::for_each_gloss_text(store.glosses(store.head(e)), [&](std::string_view gloss) {
      each_word(gloss, buffer, [&](std::string_view word) {
        words.push_back((static_cast<std::uint64_t>(word_hash(word)) << 32) | e);
      });
    });
  }
  radix_sort_upper(words);
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words.shrink_to_fit();
}

std::size_t SearchIndex::bytes() const {
  return _key_text.capacity() + _keys.capacity() * sizeof(Key) + _words.capacity() * sizeof(std::uint64_t);
}

std::string SearchIndex::slug(const EntryStore& store, std::uint32_t entry) const {
  const std::string_view headword = store.headword(entry);
  const auto [lo, hi] = range(kana::fold(headword), false);
  std::size_t before = 0;
  for (std::size_t i = lo; i < hi; ++i)
    if (_keys[i].entry < entry && store.headword(_keys[i].entry) == headword) ++before;
  std::string slug(headword);
  if (before > 0) slug += "-" + std::to_string(before + 1);
  return slug;
}

std::pair<std::size_t, std::size_t> SearchIndex::range(std::string_view folded, bool prefix) const {
  auto less = [this](const Key& k, std::pair<std::uint64_t, std::string_view> q) {
    if (k.prefix != q.first) return k.prefix < q.first;
    return key_text(k) < q.second;
  };
  const auto lo = std::lower_bound(_keys.begin(), _keys.end(), std::pair(prefix_of(folded), folded), less);
  std::string upper(folded);
  upper += prefix ? '\xFF' : '\0';
  const auto hi = std::lower_bound(lo, _keys.end(), std::pair(prefix_of(upper), std::string_view(upper)), less);
  return {static_cast<std::size_t>(lo - _keys.begin()), static_cast<std::size_t>(hi - _keys.begin())};
}

void SearchIndex::exact(const EntryStore& store, std::string_view folded, std::uint16_t classes,
                        std::vector<std::uint32_t>& out) const {
  const auto [lo, hi] = range(folded, false);
  std::vector<std::tuple<bool, bool, std::uint32_t>> found;
  for (std::size_t i = lo; i < hi; ++i) {
    const Key& k = _keys[i];
    if (classes != 0 && !(edict::word_classes(store.glosses(store.head(k.entry))) & classes)) continue;
    found.emplace_back(!store.common(k.entry), !k.primary, k.entry);
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) out.push_back(std::get<2>(f));
}

void SearchIndex::prefixed(const EntryStore& store, std::string_view folded, std::vector<std::uint32_t>& out) const {
  const auto [lo, hi] = range(folded, true);
  std::vector<std::tuple<bool, std::uint16_t, std::uint32_t>> found;
  found.reserve(hi - lo);
  for (std::size_t i = lo; i < hi; ++i)
    found.emplace_back(!store.common(_keys[i].entry), _keys[i].len, _keys[i].entry);
  std::sort(found.begin(), found.end());
  for (const auto& f : found) out.push_back(std::get<2>(f));
}

void SearchIndex::japanese(const EntryStore& store, const std::string& folded, bool with_prefix,
                           std::vector<std::uint32_t>& out) const {
  std::unordered_set<std::uint32_t> seen;
  std::vector<std::uint32_t> group;
  exact(store, folded, 0, group);
  append_new(out, seen, group);
  for (const auto& candidate : deinflection::deinflect(folded)) {
    group.clear();
    exact(store, candidate.word, candidate.classes, group);
    append_new(out, seen, group);
  }
  if (with_prefix) {
    group.clear();
    prefixed(store, folded, group);
    append_new(out, seen, group);
  }
}

void SearchIndex::english(const EntryStore& store, std::string_view keyword, std::vector<std::uint32_t>& out) const {
  std::string buffer;
  std::vector<std::string> tokens;
  each_word(keyword, buffer, [&](std::string_view w) { tokens.emplace_back(w); });
  if (tokens.empty()) return;
  const std::string phrase = text::join(tokens, " ");
  // "eat" is the whole of the gloss "to eat"; "to go" is not the whole of "go (game)".
  const std::string as_verb = phrase.starts_with("to ") ? phrase : "to " + phrase;

  // The rarest word of the keyword picks the entries to look at.
  std::pair<std::size_t, std::size_t> best{0, _words.size() + 1};
  for (const std::string& token : tokens) {
    const std::uint64_t h = static_cast<std::uint64_t>(word_hash(token)) << 32;
    const auto lo = std::lower_bound(_words.begin(), _words.end(), h);
    const auto hi = std::lower_bound(lo, _words.end(), h | 0xFFFFFFFFull);
    const std::pair<std::size_t, std::size_t> r(lo - _words.begin(), hi - _words.begin());
    if (r.second - r.first < best.second - best.first) best = r;
  }
  if (best.second > _words.size()) return;

  // Rank: a gloss that is the keyword, before one that holds it; common first; earlier senses
  // and glosses first.
  std::vector<std::tuple<int, bool, std::size_t, std::size_t, std::uint32_t>> found;
  std::string core;
  std::string lowered;
  for (std::size_t i = best.first; i < best.second; ++i) {
    const auto entry = static_cast<std::uint32_t>(_words[i] & 0xFFFFFFFFu);
    std::optional<std::tuple<int, std::size_t, std::size_t>> match;
    std::size_t sense = 0;
    std::size_t gloss_in_sense = 0;
    edict::for_each_gloss(store.glosses(store.head(entry)), [&](std::string_view gloss, int number) {
      if (number > 0 && static_cast<std::size_t>(number - 1) != sense) {
        sense = static_cast<std::size_t>(number - 1);
        gloss_in_sense = 0;
      }
      const std::size_t g = gloss_in_sense++;
      if (match && std::get<0>(*match) == 1) return;
      lowered.clear();
      for (char c : gloss) lowered += lower(c);
      if (!contains_words(lowered, tokens.back())) return;
      gloss_core(lowered, core);
      const int tier = core == phrase || core == as_verb ? 1 : contains_words(lowered, phrase) ? 2 : 0;
      if (tier != 0 && (!match || std::tuple(tier, sense, g) < *match)) match = std::tuple(tier, sense, g);
    });
    if (match)
      found.emplace_back(std::get<0>(*match), !store.common(entry), std::get<1>(*match), std::get<2>(*match), entry);
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) out.push_back(std::get<4>(f));
}

std::vector<std::uint32_t> SearchIndex::search(const EntryStore& store, std::string_view keyword) const {
  std::vector<std::uint32_t> out;
  if (keyword.size() > MAX_KEYWORD_BYTES) return out;
  const std::string k = text::trim(kana::normalize(keyword));
  if (k.empty() || k.size() > MAX_KEYWORD_BYTES) return out;
  if (const auto ascii = kana::latin(k)) {
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::uint32_t> group;
    // Latin letters of the headwords (ＣＤ, Ｊ-ＰＯＰ, Ｔシャツ).
    exact(store, kana::fold(*ascii), 0, group);
    append_new(out, seen, group);
    const auto readings = kana::romaji_readings(*ascii);
    for (const std::string& reading : readings) {
      group.clear();
      japanese(store, reading, false, group);
      append_new(out, seen, group);
    }
    group.clear();
    english(store, *ascii, group);
    append_new(out, seen, group);
    if (!readings.empty()) {
      group.clear();
      prefixed(store, readings.front(), group);
      append_new(out, seen, group);
    }
    return out;
  }
  japanese(store, kana::fold(k), true, out);
  return out;
}

std::vector<std::string> SearchIndex::complete(const EntryStore& store, std::string_view prefix,
                                               std::size_t limit) const {
  std::vector<std::string> out;
  if (prefix.size() > MAX_KEYWORD_BYTES) return out;
  const std::string k = text::trim(kana::normalize(prefix));
  if (k.empty() || limit == 0 || k.size() > MAX_KEYWORD_BYTES) return out;
  std::string folded;
  if (const auto ascii = kana::latin(k)) {
    // A rōmaji syllable still being typed (tab → た) is left out.
    std::vector<std::string> romaji;
    for (std::size_t cut = 0; cut < 3 && cut < ascii->size() && romaji.empty(); ++cut)
      romaji = kana::romaji_readings(std::string_view(*ascii).substr(0, ascii->size() - cut));
    if (romaji.empty()) return out;
    folded = romaji.front();
  } else {
    folded = kana::fold(k);
  }
  const auto [lo, hi] = range(folded, true);
  using Ranked = std::tuple<bool, std::uint16_t, std::uint32_t>;
  std::vector<Ranked> found;
  found.reserve(hi - lo);
  for (std::size_t i = lo; i < hi; ++i)
    found.emplace_back(!store.common(_keys[i].entry), _keys[i].len, _keys[i].entry);
  // Enough of the best to fill the list after repeats are dropped; all of them if not.
  std::size_t sorted = std::min(found.size(), limit * 8);
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(sorted), found.end());
  std::unordered_set<std::string_view> words;
  for (std::size_t i = 0; i < found.size() && out.size() < limit; ++i) {
    if (i == sorted) {
      std::sort(found.begin() + static_cast<std::ptrdiff_t>(i), found.end());
      sorted = found.size();
    }
    const std::string_view word = store.headword(std::get<2>(found[i]));
    if (words.insert(word).second) out.emplace_back(word);
  }
  return out;
}

}  // namespace local_dict

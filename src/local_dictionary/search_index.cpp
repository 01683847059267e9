#include "local_dictionary/search_index.h"

#include "common/text.h"
#include "local_dictionary/deinflection.h"
#include "local_dictionary/edict_parser.h"
#include "local_dictionary/kana.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace local_dict {

namespace {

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

// Calls each(word) for the lower-case ASCII words of s; an apostrophe or a hyphen between
// letters stays inside the word (i'm, e-mail).
template <class Each>
void each_word(std::string_view s, std::string& buffer, Each&& each) {
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && !is_word_char(s[i])) ++i;
    buffer.clear();
    while (i < s.size() && (is_word_char(s[i]) || ((s[i] == '\'' || s[i] == '-') && !buffer.empty() &&
                                                   i + 1 < s.size() && is_word_char(s[i + 1]))))
      buffer += lower(s[i++]);
    if (!buffer.empty()) each(std::string_view(buffer));
  }
}

// The parts of a word joined by apostrophes or hyphens, when there are any.
template <class Each>
void each_part(std::string_view word, Each&& each) {
  if (word.find_first_of("'-") == std::string_view::npos) return;
  std::size_t pos = 0;
  while (pos <= word.size()) {
    const std::size_t end = std::min(word.find_first_of("'-", pos), word.size());
    if (end > pos) each(word.substr(pos, end - pos));
    pos = end + 1;
  }
}

// The base forms an English word may come from (dogs, ate, children), besides itself.
std::vector<std::string> english_bases(std::string_view w) {
  static const std::pair<std::string_view, std::string_view> IRREGULAR[] = {
      {"ate", "eat"}, {"eaten", "eat"}, {"went", "go"}, {"gone", "go"}, {"goes", "go"}, {"children", "child"},
      {"men", "man"}, {"women", "woman"}, {"people", "person"}, {"feet", "foot"}, {"teeth", "tooth"},
      {"mice", "mouse"}, {"saw", "see"}, {"seen", "see"}, {"did", "do"}, {"done", "do"}, {"does", "do"},
      {"was", "be"}, {"were", "be"}, {"been", "be"}, {"is", "be"}, {"are", "be"}, {"am", "be"},
      {"had", "have"}, {"has", "have"}, {"made", "make"}, {"took", "take"}, {"taken", "take"},
      {"gave", "give"}, {"given", "give"}, {"came", "come"}, {"ran", "run"}, {"wrote", "write"},
      {"written", "write"}, {"spoke", "speak"}, {"spoken", "speak"}, {"bought", "buy"}, {"slept", "sleep"},
      {"thought", "think"}, {"said", "say"}, {"got", "get"}, {"knew", "know"}, {"known", "know"},
      {"found", "find"}, {"told", "tell"}, {"left", "leave"}, {"felt", "feel"}, {"brought", "bring"},
      {"stood", "stand"}, {"sat", "sit"}, {"drank", "drink"}, {"drunk", "drink"}, {"swam", "swim"},
      {"sang", "sing"}, {"began", "begin"}, {"begun", "begin"}, {"flew", "fly"}, {"drove", "drive"},
      {"rode", "ride"}, {"fell", "fall"}, {"held", "hold"}, {"kept", "keep"}, {"met", "meet"},
      {"paid", "pay"}, {"sold", "sell"}, {"sent", "send"}, {"spent", "spend"}, {"taught", "teach"},
      {"understood", "understand"}, {"woke", "wake"}, {"wore", "wear"}, {"won", "win"}, {"lost", "lose"},
      {"heard", "hear"}, {"better", "good"}, {"best", "good"}, {"worse", "bad"}, {"worst", "bad"},
      {"leaves", "leaf"}, {"knives", "knife"}, {"wives", "wife"}, {"lives", "life"}, {"geese", "goose"},
  };
  std::vector<std::string> out;
  for (const auto& [form, base] : IRREGULAR)
    if (w == form) out.emplace_back(base);
  auto add = [&](std::string_view stem, std::string_view ending) {
    if (stem.size() >= 2) out.push_back(std::string(stem) + std::string(ending));
  };
  auto cut = [&](std::size_t n) { return w.substr(0, w.size() - n); };
  if (w.ends_with("ies")) add(cut(3), "y");
  if (w.ends_with("es")) add(cut(2), "");
  if (w.ends_with("s") && !w.ends_with("ss")) add(cut(1), "");
  if (w.ends_with("ied")) add(cut(3), "y");
  if (w.ends_with("ed")) {
    add(cut(2), "");
    add(cut(1), "");
    if (w.size() > 4 && w[w.size() - 3] == w[w.size() - 4]) add(cut(3), "");
  }
  if (w.ends_with("ing")) {
    add(cut(3), "");
    add(cut(3), "e");
    if (w.size() > 5 && w[w.size() - 4] == w[w.size() - 5]) add(cut(4), "");
  }
  return out;
}

// A headword without kanji or hiragana: an English keyword means the native word before it.
bool is_loanword(std::string_view headword) {
  std::size_t pos = 0;
  while (pos < headword.size()) {
    const char32_t cp = text::next_code_point(headword, pos);
    if ((cp >= 0x3041 && cp <= 0x309F) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF)) return false;
  }
  return true;
}

// The kanji of a headword: the everyday word for an English one is mostly a single kanji
// with its kana (水 before 水分, 買う before 購入).
std::uint32_t kanji_count(std::string_view headword) {
  std::uint32_t n = 0;
  std::size_t pos = 0;
  while (pos < headword.size()) {
    const char32_t cp = text::next_code_point(headword, pos);
    n += (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF);
  }
  return n;
}

std::uint32_t extra_kanji(std::string_view headword) {
  const std::uint32_t n = kanji_count(headword);
  return n > 1 ? n - 1 : 0;
}

// Whether an entry is first an affix, a counter or a pre-noun form (大, 大きな): a learner's
// English word means the word itself (大きい).
bool is_affix(std::string_view glosses) {
  bool affix = false;
  bool word = false;
  edict::for_each_code(glosses.substr(0, glosses.find('/')), [&affix, &word](std::string_view code) {
    affix = affix || code == "pref" || code == "suf" || code == "adj-pn" || code == "ctr";
    word = word || code == "n" || code.starts_with("v") || code == "adj-i" || code == "adj-na";
  });
  return affix && !word;
}

bool is_article(std::string_view w) { return w == "a" || w == "an" || w == "the"; }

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

// The entries already given, one bit each: a search may go over tens of thousands.
class Seen {
 public:
  struct Inserted {
    bool second;
  };
  Inserted insert(std::uint32_t e) {
    const std::size_t word = e / 64;
    if (word >= _bits.size()) _bits.resize(word + 1, 0);
    const std::uint64_t bit = std::uint64_t{1} << (e % 64);
    const bool fresh = (_bits[word] & bit) == 0;
    _bits[word] |= bit;
    return {fresh};
  }
  bool contains(std::uint32_t e) const {
    const std::size_t word = e / 64;
    return word < _bits.size() && (_bits[word] & (std::uint64_t{1} << (e % 64))) != 0;
  }

 private:
  std::vector<std::uint64_t> _bits;
};

template <class T>
void append_new(std::vector<std::uint32_t>& out, Seen& seen, const T& entries) {
  for (std::uint32_t e : entries)
    if (seen.insert(e).second) out.push_back(e);
}

// The most a group of prefix or partial matches gives: its best are sorted, the rest never
// shown. The order stays total, so pages stay the same.
constexpr std::size_t MAX_GROUP = 1000;

template <class Vector>
void sort_best(Vector& v) {
  // The best portion picked in linear time, then only it sorted: a common word (to, と) has
  // tens of thousands of matches.
  if (v.size() > MAX_GROUP) {
    std::nth_element(v.begin(), v.begin() + MAX_GROUP, v.end());
    v.resize(MAX_GROUP);
  }
  std::sort(v.begin(), v.end());
}

constexpr std::size_t MAX_KEYWORD_BYTES = 4096;
// What reaching a word through inflection rules costs against finding it as typed.
constexpr std::uint32_t DEINFLECTED = 4000;
// What each rule of a chain costs: 開けて is 開ける before it is 開く's potential.
constexpr std::uint32_t PER_RULE = 1000;
// What reading a common ichidan verb as another verb's potential or passive costs.
constexpr std::uint32_t LEXICAL_POTENTIAL = 1u << 15;
// What a kana keyword is worth to a word usually written in kana ("(uk)"), against one
// written in kanji: the kana is how it is written.
constexpr std::uint32_t USUALLY_KANA = 2000;
// What it is worth to an irregular verb or adjective (する, 来る, ある, 行く, いい): the
// commonest words of the language, which IPAdic's costs rank below rarer homophones (する:
// 8129, 剃る 6207).
constexpr std::uint32_t IRREGULAR_WORD = 4000;
// Kana keywords' scores start here, so that what they take off stays above zero.
constexpr std::uint32_t KANA_BASE = USUALLY_KANA + IRREGULAR_WORD;
constexpr std::uint32_t IRREGULAR_CLASSES =
    deinflection::VS_I | deinflection::VK | deinflection::V5R_I | deinflection::V5K_S | deinflection::ADJ_IX;
// What a rōmaji reading costs against an English gloss when the keyword is both (go, rain).
constexpr std::uint32_t ROMAJI_BESIDE_ENGLISH = 3000;
// What a loanword costs against a native word for an English keyword (dog: 犬 before ドッグ).
constexpr std::uint32_t LOANWORD = 6000;
// What each kanji after the first costs a headword for an English keyword.
constexpr std::uint32_t EXTRA_KANJI = 1500;
// What each other gloss of its sense costs a gloss ("to eat" before "to eat/to drink").
constexpr std::uint32_t ALONE = 150;
// What each gloss before it in its sense costs a gloss: the first glosses say what a word
// mostly means (土手 "embankment; bank" after 銀行 "bank").
constexpr std::uint32_t EARLIER_GLOSS = 2500;
// What each further sense that names the keyword is worth to an entry.
constexpr std::uint32_t NAMED_AGAIN = 800;
// What an affix or a pre-noun form costs an entry for an English keyword.
constexpr std::uint32_t AFFIX = 3000;
// What each character of a key costs it in a wildcard's list.
constexpr std::uint32_t SHORTER = 500;
// What each doubling of the headwords that start with a word is worth to it.
constexpr std::uint32_t PRODUCTIVE = 500;

bool is_kana_only(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = text::next_code_point(text, pos);
    if (cp < 0x3041 || cp > 0x30FF) return false;
  }
  return true;
}

// What a kana keyword is worth to a common entry, as rank.
std::uint32_t kana_worth(const EntryStore& store, std::uint32_t entry) {
  const Line& head = store.head(entry);
  const std::string_view glosses = store.glosses(head);
  std::uint32_t worth = 0;
  if (!store.common(entry)) return 0;
  if (!store.written(head).empty() && glosses.substr(0, 40).find("(uk)") != std::string_view::npos) worth += USUALLY_KANA;
  const std::uint32_t classes = edict::word_classes(glosses);
  // 愛する (vs-s) is no irregular word of its own.
  if ((classes & IRREGULAR_CLASSES) && !(classes & deinflection::V5S)) worth += IRREGULAR_WORD;
  return worth;
}

// A typed form that is its own headword and a form of a common word (待った, 話せる): its own
// entry, when EDICT does not mark it common, goes right after the best common word the rules
// reach. The first `as_typed` are the typed form's own entries.
void behind_common_word(const EntryStore& store, std::vector<std::pair<std::uint32_t, std::uint32_t>>& scored,
                        std::size_t as_typed) {
  std::optional<std::uint32_t> best;
  for (std::size_t i = as_typed; i < scored.size(); ++i)
    if (store.common(scored[i].second) && (!best || scored[i].first < *best)) best = scored[i].first;
  if (!best) return;
  for (std::size_t i = 0; i < as_typed; ++i)
    if (!store.common(scored[i].second) && scored[i].first <= *best) scored[i].first = *best + 1;
}

// English scores start here, so that what they take off stays above zero; rōmaji scores are
// raised by as much when the two are merged.
constexpr std::uint32_t ENGLISH_BASE = 1u << 16;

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
  auto& keys = _keys.owned();
  std::string text;
  keys.reserve(store.line_count() * 2);
  text.reserve(store.line_count() * 24);
  auto add_key = [&keys, &text](std::string_view form, std::uint32_t entry, std::uint16_t rank, bool primary) {
    const std::size_t off = text.size();
    kana::fold_append(text, form);
    const std::size_t len = text.size() - off;
    if (len == 0 || len > 0xFFFF || text.size() > UINT32_MAX) {
      text.resize(off);
      return;
    }
    Key k{};
    k.off = static_cast<std::uint32_t>(off);
    k.entry = entry;
    k.len = static_cast<std::uint16_t>(len);
    k.rank = rank;
    k.primary = primary ? 1 : 0;
    keys.push_back(k);
  };
  auto key_text = [&text](const Key& k) { return std::string_view(text).substr(k.off, k.len); };
  for (std::uint32_t e = 0; e < store.size(); ++e) {
    bool first = true;
    for (std::uint32_t id : store.lines_of(e)) {
      const Line& line = store.line(id);
      const std::string_view written = store.written(line);
      if (!written.empty()) add_key(written, e, line.rank, first);
      add_key(store.kana(line), e, line.rank, first);
      first = false;
    }
  }
  // Sorted with each key's first eight bytes beside it, where most comparisons end; the file
  // keeps only the keys.
  struct Sorting {
    std::uint64_t prefix;
    Key key;
  };
  std::vector<Sorting, big_memory::Allocator<Sorting>> sorting;
  sorting.reserve(keys.size());
  for (const Key& k : keys) sorting.push_back({prefix_of(key_text(k)), k});
  std::sort(sorting.begin(), sorting.end(), [&key_text](const Sorting& x, const Sorting& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    const Key& a = x.key;
    const Key& b = y.key;
    // Equal prefixes: the bytes both keys have of the first eight are equal.
    const std::string_view ta = key_text(a);
    const std::string_view tb = key_text(b);
    const std::size_t skip = std::min({std::size_t{8}, ta.size(), tb.size()});
    const int c = ta.substr(skip).compare(tb.substr(skip));
    if (c != 0) return c < 0;
    if (a.entry != b.entry) return a.entry < b.entry;
    if (a.primary != b.primary) return a.primary > b.primary;
    return a.rank < b.rank;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = sorting[i].key;
  sorting = {};
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [&key_text](const Key& a, const Key& b) {
                           return a.entry == b.entry && key_text(a) == key_text(b);
                         }),
             keys.end());
  keys.shrink_to_fit();
  // The texts again in the keys' order, each once: a search's last steps then read one page,
  // where the texts of neighbouring keys lie.
  auto& sorted_text = _key_text.owned();
  sorted_text.reserve(text.size() / 2);
  std::string_view last;
  std::uint32_t last_off = 0;
  for (Key& k : keys) {
    const std::string_view t = key_text(k);
    if (sorted_text.empty() || t != last) {
      last_off = static_cast<std::uint32_t>(sorted_text.size());
      sorted_text.insert(sorted_text.end(), t.begin(), t.end());
      last = t;
    }
    k.off = last_off;
  }
  sorted_text.shrink_to_fit();
  build_sample();
}

void SearchIndex::build_words(const EntryStore& store) {
  std::string buffer;
  std::string lowered;
  std::string core;
  auto& words = _words.owned();
  auto& glosses = _glosses.owned();
  words.reserve(store.size() * 8);
  glosses.reserve(store.size() * 3);
  struct Seen {
    std::uint32_t hash;
    std::uint32_t hash_without_to;
    std::uint8_t sense;
    std::uint8_t position;
  };
  std::vector<Seen> entry_glosses;
  for (std::uint32_t e = 0; e < store.size(); ++e) {
    entry_glosses.clear();
    std::size_t sense = 0;
    std::size_t position = 0;
    edict::for_each_gloss(store.glosses(store.head(e)), [&](std::string_view gloss, int number) {
      if (number > 0 && static_cast<std::size_t>(number - 1) != sense) {
        sense = static_cast<std::size_t>(number - 1);
        position = 0;
      }
      each_word(gloss, buffer, [&](std::string_view word) {
        words.push_back((static_cast<std::uint64_t>(word_hash(word)) << 32) | e);
        each_part(word, [&](std::string_view part) {
          words.push_back((static_cast<std::uint64_t>(word_hash(part)) << 32) | e);
        });
      });
      lowered.clear();
      for (char c : gloss) lowered += lower(c);
      gloss_core(lowered, core);
      if (!core.empty())
        entry_glosses.push_back({word_hash(core), core.starts_with("to ") ? word_hash(core.substr(3)) : 0,
                                 static_cast<std::uint8_t>(std::min<std::size_t>(sense, 255)),
                                 static_cast<std::uint8_t>(std::min<std::size_t>(position, 255))});
      ++position;
    });
    for (const Seen& g : entry_glosses) {
      std::size_t in_sense = 0;
      for (const Seen& other : entry_glosses) in_sense += other.sense == g.sense;
      const auto others = static_cast<std::uint8_t>(std::min<std::size_t>(in_sense - 1, 255));
      glosses.push_back({g.hash, e, g.sense, g.position, others, 0});
      if (g.hash_without_to != 0) glosses.push_back({g.hash_without_to, e, g.sense, g.position, others, 0});
    }
  }
  radix_sort_upper(words);
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words.shrink_to_fit();
  std::sort(glosses.begin(), glosses.end(),
            [](const Gloss& a, const Gloss& b) { return std::tie(a.hash, a.entry) < std::tie(b.hash, b.entry); });
  glosses.shrink_to_fit();
}

std::size_t SearchIndex::bytes() const {
  return _key_text.owned_bytes() + _keys.owned_bytes() + _words.owned_bytes() + _glosses.owned_bytes();
}

SearchIndex SearchIndex::open(const index_file::Image& image, const EntryStore& store) {
  using namespace index_file;
  SearchIndex index;
  index._key_text = Table<char>::view(image.section<char>(KEY_TEXT));
  index._keys = decltype(index._keys)::view(image.section<Key>(KEYS));
  index._words = decltype(index._words)::view(image.section<std::uint64_t>(WORDS));
  index._glosses = decltype(index._glosses)::view(image.section<Gloss>(GLOSSES));
  const std::uint64_t text = index._key_text.size();
  const std::size_t entries = store.size();
  for (const Key& k : index._keys)
    if (k.off > text || k.len > text - k.off || k.entry >= entries || k.primary > 1)
      Image::fail("a key outside the index");
  index.build_sample();
  for (std::uint64_t w : index._words)
    if ((w & 0xFFFFFFFFu) >= entries) Image::fail("a word of no entry");
  for (const Gloss& g : index._glosses)
    if (g.entry >= entries) Image::fail("a gloss of no entry");
  return index;
}

void SearchIndex::save(index_file::Contents& contents) const {
  using namespace index_file;
  contents.set(KEY_TEXT, _key_text.span());
  contents.set(KEYS, _keys.span());
  contents.set(WORDS, _words.span());
  contents.set(GLOSSES, _glosses.span());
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

void SearchIndex::build_sample() {
  _sample.clear();
  _sample.reserve(_keys.size() / SAMPLE_STRIDE + 1);
  for (std::size_t i = 0; i < _keys.size(); i += SAMPLE_STRIDE) _sample.push_back(prefix_of(key_text(_keys[i])));
}

std::size_t SearchIndex::lower_bound(std::string_view q) const {
  // Among the sampled keys first, by their first eight bytes: only the keys between two
  // samples that may hold q are searched.
  const std::uint64_t p = prefix_of(q);
  const auto below = std::lower_bound(_sample.begin(), _sample.end(), p) - _sample.begin();
  const auto above = std::upper_bound(_sample.begin() + below, _sample.end(), p) - _sample.begin();
  const std::size_t from = below == 0 ? 0 : static_cast<std::size_t>(below - 1) * SAMPLE_STRIDE;
  const std::size_t to = std::min(_keys.size(), static_cast<std::size_t>(above) * SAMPLE_STRIDE);
  const auto less = [this](const Key& k, std::string_view text) { return key_text(k) < text; };
  return static_cast<std::size_t>(std::lower_bound(_keys.begin() + from, _keys.begin() + to, q, less) - _keys.begin());
}

std::pair<std::size_t, std::size_t> SearchIndex::range(std::string_view folded, bool prefix) const {
  std::string upper(folded);
  upper += prefix ? '\xFF' : '\0';
  const std::size_t lo = lower_bound(folded);
  // Never below lo, even over keys out of order in a tampered file.
  return {lo, std::max(lo, lower_bound(upper))};
}

void SearchIndex::exact(const EntryStore& store, std::string_view folded, std::uint32_t classes,
                        std::vector<std::uint32_t>& out) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked;
  exact(store, folded, classes, ranked);
  for (const auto& [rank, e] : ranked) out.push_back(e);
}

void SearchIndex::exact(const EntryStore& store, std::string_view folded, std::uint32_t classes,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const {
  const auto [lo, hi] = range(folded, false);
  std::vector<std::tuple<std::uint16_t, bool, std::uint32_t>> found;
  for (std::size_t i = lo; i < hi; ++i) {
    const Key& k = _keys[i];
    if (classes != 0 && !(edict::word_classes(store.glosses(store.head(k.entry))) & classes)) continue;
    // Ranked by the form that matched: する as 為る, not as 剃る's rare reading.
    found.emplace_back(store.ranked() ? k.rank : store.rank(k.entry), !k.primary, k.entry);
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) out.emplace_back(std::get<0>(f), std::get<2>(f));
}

void SearchIndex::prefixed(const EntryStore& store, std::string_view folded, std::vector<std::uint32_t>& out) const {
  const auto [lo, hi] = range(folded, true);
  std::vector<std::tuple<bool, std::uint16_t, std::uint32_t>> found;
  found.reserve(hi - lo);
  for (std::size_t i = lo; i < hi; ++i)
    found.emplace_back(!store.common(_keys[i].entry), _keys[i].len, _keys[i].entry);
  sort_best(found);
  for (const auto& f : found) out.push_back(std::get<2>(f));
}

void SearchIndex::japanese_scored(const EntryStore& store, const std::string& folded,
                                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const {
  // Without word costs the exact matches come first, then each candidate in rule order; with
  // them, all by how common the word is, a dictionary form reached by rules a little behind.
  // A word is ranked by the form that matched (すまい: 住まい, not 相撲's old reading).
  const bool ranked = store.ranked();
  const bool kana = is_kana_only(folded);
  auto score = [&](std::uint32_t rank, std::uint32_t e) -> std::uint32_t {
    return kana ? rank + KANA_BASE - kana_worth(store, e) : rank;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> group;
  exact(store, folded, 0, group);
  std::uint32_t order = 0;
  for (const auto& [rank, e] : group) out.emplace_back(ranked ? score(rank, e) : order++, e);
  const std::size_t as_typed = out.size();
  const auto candidates = deinflection::deinflect(folded);
  // An ichidan verb that EDICT marks common is read as itself before as another verb's
  // potential or passive (開けて: 開ける, then 開く; 生まれた: 生まれる, then 生む).
  std::unordered_set<std::string> common_ichidan;
  for (const auto& candidate : candidates) {
    if (!ranked || !(candidate.classes & deinflection::V1)) continue;
    group.clear();
    exact(store, candidate.word, deinflection::V1, group);
    if (std::any_of(group.begin(), group.end(), [&](const auto& f) { return store.common(f.second); }))
      common_ichidan.insert(text::join(candidate.reasons, ","));
  }
  for (const auto& candidate : candidates) {
    group.clear();
    exact(store, candidate.word, candidate.classes, group);
    auto chain = static_cast<std::uint32_t>(DEINFLECTED + PER_RULE * candidate.reasons.size());
    const std::string_view voice = candidate.reasons.empty() ? std::string_view() : candidate.reasons.front();
    if (!common_ichidan.empty() && (voice == "potential" || voice == "passive" || voice == "potential or passive") &&
        common_ichidan.contains(text::join(std::span(candidate.reasons).subspan(1), ",")))
      chain += LEXICAL_POTENTIAL;
    for (const auto& [rank, e] : group) out.emplace_back(ranked ? score(rank, e) + chain : order++, e);
  }
  if (ranked) behind_common_word(store, out, as_typed);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Seen seen;
  std::erase_if(out, [&](const auto& f) { return !seen.insert(f.second).second; });
}

void SearchIndex::japanese(const EntryStore& store, const std::string& folded, bool with_prefix,
                           std::vector<std::uint32_t>& out) const {
  Seen seen;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scored;
  japanese_scored(store, folded, scored);
  for (const auto& [score, e] : scored)
    if (seen.insert(e).second) out.push_back(e);
  if (with_prefix) {
    std::vector<std::uint32_t> group;
    prefixed(store, folded, group);
    append_new(out, seen, group);
  }
}

void SearchIndex::english(const EntryStore& store, std::string_view keyword,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>>& exact_glosses,
                          std::vector<std::uint32_t>& holding, bool as_typed) const {
  std::string buffer;
  std::vector<std::string> tokens;
  each_word(keyword, buffer, [&](std::string_view w) { tokens.emplace_back(w); });
  if (tokens.empty()) return;
  const std::string phrase = text::join(tokens, " ");

  // The phrases a gloss may be: as typed, without its article, the last word at its base.
  std::vector<std::string> phrases{phrase};
  if (!as_typed && tokens.size() > 1 && is_article(tokens.front()))
    phrases.push_back(text::join(std::vector<std::string>(tokens.begin() + 1, tokens.end()), " "));
  for (std::size_t i = 0, n = as_typed ? 0 : phrases.size(); i < n; ++i) {
    const std::string& p = phrases[i];
    const std::size_t space = p.rfind(' ');
    const std::string head = space == std::string::npos ? "" : p.substr(0, space + 1);
    for (const std::string& base : english_bases(space == std::string::npos ? p : p.substr(space + 1)))
      phrases.push_back(head + base);
  }
  // Rank: first senses before later ones; then the more common word in commoner kanji
  // (目 before 眼 for "eye"), the earlier gloss of its
  // sense, and a sense that says nothing else ("to eat" before "to eat/to drink/to smoke").
  Seen seen;
  for (const std::string& p : phrases) {
    const std::uint32_t h = word_hash(p);
    const auto lo = std::lower_bound(_glosses.begin(), _glosses.end(), h,
                                     [](const Gloss& g, std::uint32_t v) { return g.hash < v; });
    std::uint32_t senses = 1;
    for (auto it = lo; it != _glosses.end() && it->hash == h; ++it) {
      // The senses of the entry that the phrase names: a word whose several senses say it is
      // what the phrase mostly means (走る "to run", "to run (of a vehicle)").
      // The rows of one entry are together: counted at its first.
      if (it == lo || (it - 1)->entry != it->entry) {
        std::uint64_t named = 0;
        for (auto at = it; at != _glosses.end() && at->hash == h && at->entry == it->entry; ++at)
          named |= std::uint64_t{1} << std::min<std::uint8_t>(at->sense, 63);
        senses = static_cast<std::uint32_t>(std::popcount(named));
      }
      // A basic word starts many others (山 starts 山道, 山火事, ...; 海面 few): the more
      // headwords begin with it, the more everyday it is.
      const std::string_view head = store.headword(it->entry);
      const auto [plo, phi] = range(kana::fold(head), true);
      const std::uint32_t productive = PRODUCTIVE * static_cast<std::uint32_t>(std::bit_width(phi - plo));
      // A later sense ranks below every first one; a later gloss of a sense is behind (EDICT's
      // synonyms are not strictly in order of importance: 人 "man; person"). A rare kanji counts
      // half: few common headwords use 飲 or 銀, yet 飲む and 銀行 are everyday words.
      const std::uint32_t tier = it->sense > 0 ? 1u << 28 : 0u;
      const std::uint32_t score = tier + store.rank(it->entry) + ENGLISH_BASE - productive +
                                  store.rare_kanji_cost(head) / 2 +
                                  (is_loanword(store.headword(it->entry)) ? LOANWORD : 0u) +
                                  EXTRA_KANJI * std::min<std::uint32_t>(extra_kanji(store.headword(it->entry)), 4) +
                                  EARLIER_GLOSS * std::min<std::uint32_t>(it->position, 5) +
                                  ALONE * std::min<std::uint32_t>(it->others, 6) +
                                  (is_affix(store.glosses(store.head(it->entry))) ? AFFIX : 0u) -
                                  NAMED_AGAIN * std::min<std::uint32_t>(senses - 1, 3);
      exact_glosses.emplace_back(score, it->entry);
    }
  }
  std::sort(exact_glosses.begin(), exact_glosses.end());
  std::erase_if(exact_glosses, [&](const auto& f) { return !seen.insert(f.second).second; });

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

  std::vector<std::tuple<std::uint16_t, std::size_t, std::size_t, std::uint32_t>> found;
  if (tokens.size() == 1) {
    // One word: every entry of its list holds it.
    found.reserve(best.second - best.first);
    for (std::size_t i = best.first; i < best.second; ++i) {
      const auto entry = static_cast<std::uint32_t>(_words[i] & 0xFFFFFFFFu);
      if (!seen.contains(entry)) found.emplace_back(store.rank(entry), 0, 0, entry);
    }
  } else {
    std::string lowered;
    for (std::size_t i = best.first; i < best.second; ++i) {
      const auto entry = static_cast<std::uint32_t>(_words[i] & 0xFFFFFFFFu);
      if (seen.contains(entry)) continue;
      std::optional<std::pair<std::size_t, std::size_t>> match;
      std::size_t sense = 0;
      std::size_t gloss_in_sense = 0;
      edict::for_each_gloss(store.glosses(store.head(entry)), [&](std::string_view gloss, int number) {
        if (number > 0 && static_cast<std::size_t>(number - 1) != sense) {
          sense = static_cast<std::size_t>(number - 1);
          gloss_in_sense = 0;
        }
        const std::size_t g = gloss_in_sense++;
        if (match) return;
        lowered.clear();
        for (char c : gloss) lowered += lower(c);
        if (contains_words(lowered, phrase)) match = std::pair(sense, g);
      });
      if (match) found.emplace_back(store.rank(entry), match->first, match->second, entry);
    }
  }
  sort_best(found);
  for (const auto& f : found) holding.push_back(std::get<3>(f));
}

std::vector<std::uint32_t> SearchIndex::search(const EntryStore& store, std::string_view keyword) const {
  std::vector<std::uint32_t> out;
  if (keyword.size() > MAX_KEYWORD_BYTES) return out;
  const std::string k = text::trim(kana::normalize(keyword));
  if (k.empty() || k.size() > MAX_KEYWORD_BYTES) return out;
  const auto ascii = kana::latin(k);
  if (!ascii) {
    japanese(store, kana::fold(k), true, out);
    return out;
  }
  Seen seen;
  std::vector<std::uint32_t> group;
  // Latin letters of the headwords (ＣＤ, Ｊ-ＰＯＰ, Ｔシャツ).
  std::vector<std::uint32_t> latin;
  exact(store, kana::fold(*ascii), 0, latin);

  using Scored = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  Scored romaji;
  const auto readings = kana::romaji_readings(*ascii);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Scored one;
    japanese_scored(store, readings[i], one);
    // The letters as typed before a reading guessed from them.
    for (auto& [score, e] : one) romaji.emplace_back(score + (i == 0 ? 0 : DEINFLECTED), e);
  }
  Scored english_exact;
  std::vector<std::uint32_t> english_holding;
  english(store, *ascii, english_exact, english_holding);
  if (store.ranked()) {
    // A keyword that is both English and rōmaji: both ways, by how common each word is; a
    // headword in Latin letters (ＣＤ, ｉ for "I") by its rank alone.
    Scored both;
    for (std::uint32_t e : latin) both.emplace_back(ENGLISH_BASE + store.rank(e), e);
    for (const auto& [score, e] : romaji)
      both.emplace_back(score + ENGLISH_BASE - KANA_BASE + (english_exact.empty() ? 0 : ROMAJI_BESIDE_ENGLISH), e);
    for (const auto& [score, e] : english_exact) both.emplace_back(score, e);
    std::stable_sort(both.begin(), both.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [score, e] : both)
      if (seen.insert(e).second) out.push_back(e);
  } else {
    append_new(out, seen, latin);
    std::stable_sort(romaji.begin(), romaji.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [score, e] : romaji)
      if (seen.insert(e).second) out.push_back(e);
    for (const auto& [score, e] : english_exact)
      if (seen.insert(e).second) out.push_back(e);
  }
  append_new(out, seen, english_holding);
  if (!readings.empty()) {
    group.clear();
    prefixed(store, readings.front(), group);
    append_new(out, seen, group);
  }
  return out;
}

std::vector<std::uint32_t> SearchIndex::word(const EntryStore& store, std::string_view word) const {
  std::vector<std::uint32_t> out;
  if (word.empty() || word.size() > MAX_KEYWORD_BYTES) return out;
  japanese(store, kana::fold(kana::normalize(word)), false, out);
  return out;
}

std::string SearchIndex::inflection(const EntryStore& store, std::string_view keyword, std::uint32_t entry) const {
  if (keyword.size() > MAX_KEYWORD_BYTES) return {};
  const std::string k = text::trim(kana::normalize(keyword));
  std::string folded;
  if (const auto ascii = kana::latin(k)) {
    const auto readings = kana::romaji_readings(*ascii);
    if (readings.empty()) return {};
    folded = readings.front();
  } else {
    folded = kana::fold(k);
  }
  if (range(folded, false).first != range(folded, false).second) return {};
  std::vector<std::uint32_t> group;
  for (const auto& candidate : deinflection::deinflect(folded)) {
    group.clear();
    exact(store, candidate.word, candidate.classes, group);
    if (std::find(group.begin(), group.end(), entry) != group.end()) return deinflection::describe(candidate.reasons);
  }
  return {};
}

const SearchIndex::Lazy& SearchIndex::lazy(const EntryStore& store) const {
  std::call_once(_lazy->once, [&] {
    auto& features = _lazy->features;
    features.resize(store.size());
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> codes;
    for (std::uint32_t e = 0; e < store.size(); ++e) {
      const std::string_view glosses = store.glosses(store.head(e));
      features[e] = entry_features(glosses, store.common(e), [&codes, e](std::string_view code) {
        auto& list = codes[code];
        if (list.empty() || list.back() != e) list.push_back(e);
      });
    }
    for (auto& [code, list] : codes) _lazy->codes.emplace_back(std::string(code), std::move(list));
    std::sort(_lazy->codes.begin(), _lazy->codes.end());
    auto& by_rank = _lazy->by_rank;
    by_rank.resize(store.size());
    for (std::uint32_t e = 0; e < store.size(); ++e) by_rank[e] = e;
    std::stable_sort(by_rank.begin(), by_rank.end(), [&store](std::uint32_t a, std::uint32_t b) {
      return std::pair(!store.common(a), store.rank(a)) < std::pair(!store.common(b), store.rank(b));
    });
  });
  return *_lazy;
}

const SearchIndex::Lazy& SearchIndex::vocabulary(const EntryStore& store) const {
  std::call_once(_lazy->vocabulary_once, [&] {
    std::unordered_map<std::uint32_t, std::string> by_hash;
    by_hash.reserve(1 << 18);
    std::string buffer;
    for (std::uint32_t e = 0; e < store.size(); ++e)
      edict::for_each_gloss_text(store.glosses(store.head(e)), [&](std::string_view gloss) {
        each_word(gloss, buffer, [&](std::string_view w) { by_hash.try_emplace(word_hash(w), w); });
      });
    _lazy->vocabulary.assign(by_hash.begin(), by_hash.end());
    std::sort(_lazy->vocabulary.begin(), _lazy->vocabulary.end());
  });
  return *_lazy;
}

SearchIndex::Filter SearchIndex::filter(const EntryStore& store, const Query& query) const {
  Filter f;
  if (!query.filtered()) return f;
  const Lazy& l = lazy(store);
  f.query = &query;
  f.features = &l.features;
  if (query.codes.empty()) return f;
  f.allowed.assign(store.size() / 64 + 1, ~std::uint64_t{0});
  for (const std::string& code : query.codes) {
    std::vector<std::uint64_t> of_code(f.allowed.size(), 0);
    const auto it = std::lower_bound(l.codes.begin(), l.codes.end(), code,
                                     [](const auto& row, const std::string& c) { return row.first < c; });
    if (it != l.codes.end() && it->first == code)
      for (std::uint32_t e : it->second) of_code[e / 64] |= std::uint64_t{1} << (e % 64);
    for (std::size_t i = 0; i < of_code.size(); ++i) f.allowed[i] &= of_code[i];
  }
  return f;
}

bool SearchIndex::Filter::operator()(std::uint32_t entry) const {
  if (!query) return true;
  if (!local_dict::answers(*query, (*features)[entry])) return false;
  return allowed.empty() || (allowed[entry / 64] >> (entry % 64) & 1) != 0;
}

namespace {

// The literal runs of a wildcard pattern, between its * and ?.
std::vector<std::string> literal_runs(std::string_view pattern) {
  std::vector<std::string> runs{""};
  for (char c : pattern) {
    if (c == '*' || c == '?') {
      if (!runs.back().empty()) runs.emplace_back();
    } else {
      runs.back() += c;
    }
  }
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

// The longest pattern searched, in bytes: matching stays linear in practice.
constexpr std::size_t MAX_PATTERN_BYTES = 256;

}  // namespace

void SearchIndex::japanese_wildcard(const EntryStore& store, const Filter& accept, const std::string& pattern,
                                    std::string_view typed, std::vector<std::uint32_t>& out, bool& cut) const {
  const std::size_t first = pattern.find_first_of("*?");
  const std::string prefix = pattern.substr(0, first);
  const auto [lo, hi] = prefix.empty() ? std::pair<std::size_t, std::size_t>(0, _keys.size()) : range(prefix, true);
  const std::string_view rest = std::string_view(pattern).substr(prefix.size());
  // Most keys fail on the literal end or the longest literal run, found without the matcher.
  const std::size_t last = rest.find_last_of("*?");
  const std::string_view suffix = rest.substr(last + 1);
  std::string longest;
  const auto runs = literal_runs(rest);
  for (const std::string& run : runs)
    if (run.size() > longest.size()) longest = run;
  // *X, *X* and X*: the checks above are the whole match.
  const bool simple = rest.find('?') == std::string_view::npos && runs.size() <= 1 &&
                      (rest.starts_with('*') || rest.empty()) && (suffix.empty() || suffix == longest);
  // (not common, rank, length, entry) of every key that matches.
  std::vector<std::tuple<bool, std::uint32_t, std::uint16_t, std::uint32_t>> found;
  bool native = true;
  for (std::size_t pos = 0; pos < typed.size();) {
    const char32_t cp = text::next_code_point(typed, pos);
    native = native && !(cp >= 0x30A1 && cp <= 0x30FA);
  }
  std::uint32_t last_off = UINT32_MAX;
  bool last_match = false;
  for (std::size_t i = lo; i < hi; ++i) {
    const Key& k = _keys[i];
    // Neighbouring keys share their text.
    if (k.off != last_off) {
      last_off = k.off;
      const std::string_view t = key_text(k).substr(prefix.size());
      last_match = t.ends_with(suffix) && t.find(longest) != std::string_view::npos && (simple || wildcard_match(t, rest));
    }
    if (last_match && accept(k.entry)) {
      // A shorter word before the longer ones built on it (猫 before 猫背); a pattern in
      // hiragana or kanji means native words before loanwords that read the same (*べる:
      // 食べる before レベル).
      const std::uint32_t score = (store.ranked() ? k.rank : store.rank(k.entry)) + SHORTER * k.len / 3 +
                                  (native && is_loanword(store.headword(k.entry)) ? LOANWORD : 0u);
      found.emplace_back(!store.common(k.entry), score, k.len, k.entry);
    }
  }
  // The best portion picked in linear time: an entry has a few keys at most, so the best
  // few thousand keys hold the best MAX_LISTED entries.
  const std::size_t portion = 4 * MAX_LISTED;
  if (found.size() > portion) {
    std::nth_element(found.begin(), found.begin() + portion, found.end());
    std::sort(found.begin(), found.begin() + portion);
    Seen in_portion;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < portion; ++i) entries += in_portion.insert(std::get<3>(found[i])).second;
    if (entries > MAX_LISTED) found.resize(portion + 1);  // what is left over only says "more"
    else std::sort(found.begin() + portion, found.end());
  } else {
    std::sort(found.begin(), found.end());
  }
  Seen seen;
  std::size_t listed = 0;
  for (const auto& f : found) {
    if (!seen.insert(std::get<3>(f)).second) continue;
    if (listed++ == MAX_LISTED) {
      cut = true;
      break;
    }
    out.push_back(std::get<3>(f));
  }
}

void SearchIndex::english_wildcard(const EntryStore& store, const Filter& accept, const std::string& pattern,
                                   std::vector<std::uint32_t>& out, bool& cut) const {
  // Each word of the pattern matches words of the glosses; the one that names the fewest
  // entries picks them, and a pattern of several words is then matched against whole glosses
  // ("to e*" as "to eat") for a bounded number of them.
  std::vector<std::string> parts;
  for (std::size_t pos = 0; pos <= pattern.size();) {
    const std::size_t end = std::min(pattern.find(' ', pos), pattern.size());
    if (end > pos) parts.push_back(pattern.substr(pos, end - pos));
    pos = end + 1;
  }
  const auto& vocabulary = this->vocabulary(store).vocabulary;
  auto entries_of = [this](std::uint32_t hash) {
    const std::uint64_t h = static_cast<std::uint64_t>(hash) << 32;
    const auto lo = std::lower_bound(_words.begin(), _words.end(), h);
    const auto hi = std::lower_bound(lo, _words.end(), h | 0xFFFFFFFFull);
    return std::pair(lo, hi);
  };
  std::vector<std::uint32_t> best_hashes;
  std::size_t best_count = SIZE_MAX;
  for (const std::string& part : parts) {
    if (part.find_first_not_of("*?") == std::string::npos) continue;
    std::vector<std::uint32_t> hashes;
    std::size_t count = 0;
    for (const auto& [hash, word] : vocabulary)
      if (wildcard_match(word, part)) {
        hashes.push_back(hash);
        const auto [lo, hi] = entries_of(hash);
        count += static_cast<std::size_t>(hi - lo);
      }
    if (count < best_count) {
      best_count = count;
      best_hashes = std::move(hashes);
    }
  }
  // (not common, rank, entry) packed, each entry once.
  std::vector<std::uint64_t> found;
  Seen seen;
  for (std::uint32_t hash : best_hashes) {
    const auto [lo, hi] = entries_of(hash);
    for (auto it = lo; it != hi; ++it) {
      const auto e = static_cast<std::uint32_t>(*it & 0xFFFFFFFFu);
      if (seen.insert(e).second && accept(e))
        found.push_back((static_cast<std::uint64_t>(!store.common(e)) << 48) |
                        (static_cast<std::uint64_t>(store.rank(e)) << 32) | e);
    }
  }
  if (parts.size() > 1) {
    // The commonest first, so that a list cut short keeps them.
    std::sort(found.begin(), found.end());
    constexpr std::size_t MAX_CHECKED = 4000;
    if (found.size() > MAX_CHECKED) {
      found.resize(MAX_CHECKED);
      cut = true;
    }
    std::string lowered;
    std::string core;
    std::erase_if(found, [&](std::uint64_t f) {
      bool match = false;
      edict::for_each_gloss(store.glosses(store.head(static_cast<std::uint32_t>(f))), [&](std::string_view gloss, int) {
        if (match) return;
        lowered.clear();
        for (char c : gloss) lowered += lower(c);
        gloss_core(lowered, core);
        match = wildcard_match(core, pattern);
      });
      return !match;
    });
  }
  if (found.size() > MAX_LISTED) {
    std::partial_sort(found.begin(), found.begin() + MAX_LISTED, found.end());
    found.resize(MAX_LISTED);
    cut = true;
  } else {
    std::sort(found.begin(), found.end());
  }
  for (std::uint64_t f : found) out.push_back(static_cast<std::uint32_t>(f));
}

std::vector<std::uint32_t> SearchIndex::search(const EntryStore& store, const Query& query, bool& cut) const {
  std::vector<std::uint32_t> out;
  cut = false;
  if (query.text.size() > MAX_KEYWORD_BYTES) return out;
  const std::string& text = query.text;
  const Filter accept = filter(store, query);
  if (text.empty()) {
    if (!query.filtered()) return out;
    // A tag alone: its words by frequency.
    for (std::uint32_t e : lazy(store).by_rank) {
      if (!accept(e)) continue;
      if (out.size() == MAX_LISTED) {
        cut = true;
        break;
      }
      out.push_back(e);
    }
    return out;
  }
  if (query.wildcard) {
    if (text.size() > MAX_PATTERN_BYTES) return out;
    std::string pattern;
    bool english_pattern = false;
    std::string plain;
    for (char c : text) plain += (c == '*' || c == '?') ? ' ' : c;
    if (kana::latin(text::trim(plain))) {
      // Rōmaji when every literal run reads as kana (ta?ru, *beru); English otherwise (*ing*).
      std::string kana_pattern;
      bool all_kana = true;
      std::size_t at = 0;
      for (const std::string& run : literal_runs(text)) {
        const std::size_t found_at = text.find(run, at);
        for (std::size_t i = at; i < found_at; ++i) kana_pattern += text[i];
        const auto reading = kana::from_romaji(run);
        if (!reading || run.find(' ') != std::string::npos) {
          all_kana = false;
          break;
        }
        kana_pattern += *reading;
        at = found_at + run.size();
      }
      for (std::size_t i = at; all_kana && i < text.size(); ++i) kana_pattern += text[i];
      english_pattern = !all_kana;
      if (all_kana) pattern = kana_pattern;
      else
        for (char c : text) pattern += lower(c);
    } else {
      pattern = kana::fold(text);
    }
    // Runs of stars are one star.
    pattern.erase(std::unique(pattern.begin(), pattern.end(), [](char a, char b) { return a == '*' && b == '*'; }),
                  pattern.end());
    if (pattern.find_first_not_of("*? ") == std::string::npos) {
      // Nothing but wildcards: every word, which is a tag's list or nothing.
      Query all = query;
      all.text.clear();
      all.wildcard = false;
      return search(store, all, cut);
    }
    if (english_pattern) english_wildcard(store, accept, pattern, out, cut);
    else japanese_wildcard(store, accept, pattern, text, out, cut);
    return out;
  }
  if (query.quoted) {
    const std::string k = text::trim(kana::normalize(text));
    if (const auto ascii = kana::latin(k)) {
      std::vector<std::uint32_t> latin;
      exact(store, kana::fold(*ascii), 0, latin);
      std::vector<std::pair<std::uint32_t, std::uint32_t>> glosses;
      std::vector<std::uint32_t> holding;
      english(store, *ascii, glosses, holding, true);
      Seen seen;
      append_new(out, seen, latin);
      for (const auto& [score, e] : glosses)
        if (seen.insert(e).second) out.push_back(e);
      append_new(out, seen, holding);
    } else {
      exact(store, kana::fold(k), 0, out);
    }
  } else {
    out = search(store, text);
  }
  std::erase_if(out, [&](std::uint32_t e) { return !accept(e); });
  return out;
}

bool SearchIndex::is_headword(std::string_view keyword) const {
  if (keyword.empty() || keyword.size() > MAX_KEYWORD_BYTES) return false;
  const auto [lo, hi] = range(kana::fold(text::trim(kana::normalize(keyword))), false);
  return lo != hi;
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
    // What a tampered file may hold is never offered.
    if (word.empty() || !text::is_valid_utf8(word)) continue;
    if (words.insert(word).second) out.emplace_back(word);
  }
  return out;
}

}  // namespace local_dict

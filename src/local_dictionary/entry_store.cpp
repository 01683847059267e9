#include "local_dictionary/entry_store.h"

#include "local_dictionary/edict_parser.h"
#include "local_dictionary/kana.h"
#include "morphology/word_costs.h"
#include "common/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>

namespace local_dict {

namespace {

constexpr std::string_view HEADER_WORD = "\xE3\x80\x80\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F";  // "　？？？"

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

constexpr char32_t FIRST_KANJI = 0x3400;
constexpr char32_t LAST_KANJI = 0x9FFF;

// A kanji in one of this many common written forms is an everyday one (EDICT: in 36 of
// 18,571); each halving below costs a word what RARE_KANJI adds to its rank (川 is in 18
// common words, 河 in 13, 眼 in 12, 目 in 93).
constexpr std::uint32_t EVERYDAY_KANJI_SHARE = 512;
constexpr std::uint32_t RARE_KANJI = 1500;

// The unified ideographs and their first extension.
bool is_kanji(char32_t cp) { return (cp >= 0x4E00 && cp <= LAST_KANJI) || (cp >= FIRST_KANJI && cp <= 0x4DBF); }

}  // namespace

EntryStore EntryStore::build(std::string_view euc_jp) {
  EntryStore store;
  // Not zeroed first: the decoder writes every byte that is read, and the pages it never
  // reaches are never made resident.
  store._text_buffer = big_memory::Buffer(edict::max_decoded_size(euc_jp.size()));
  store._text = std::string_view(store._text_buffer.data(), edict::decode_euc_jp(euc_jp, store._text_buffer.data()));
  const std::string_view text = store._text;
  auto& lines = store._lines.owned();

  // Lines; fields too long for their offsets are cut off with the line.
  std::size_t pos = 0;
  edict::LineParts parts;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (!edict::parse_line(raw, parts) || parts.word == HEADER_WORD) continue;
    if (parts.word.size() > 0xFFFF || parts.reading.size() > 0xFFFF) continue;
    Line line;
    line.word_off = static_cast<std::uint32_t>(parts.word.data() - text.data());
    line.word_len = static_cast<std::uint16_t>(parts.word.size());
    line.reading_off = parts.reading.empty() ? 0 : static_cast<std::uint32_t>(parts.reading.data() - text.data());
    line.reading_len = static_cast<std::uint16_t>(parts.reading.size());
    line.glosses_off = static_cast<std::uint32_t>(parts.glosses.data() - text.data());
    line.glosses_len = static_cast<std::uint32_t>(parts.glosses.size());
    line.common = parts.common;
    line.irregular = parts.irregular;
    lines.push_back(line);
  }
  const auto count = static_cast<std::uint32_t>(lines.size());

  // Lines with the same glosses next to each other: equal hashes first, the texts compared
  // within each run.
  std::vector<std::pair<std::size_t, std::uint32_t>> by_hash(count);
  for (std::uint32_t i = 0; i < count; ++i)
    by_hash[i] = {std::hash<std::string_view>{}(store.glosses(lines[i])), i};
  std::sort(by_hash.begin(), by_hash.end());

  // Within each run, lines sharing a written form or a reading join, a reading in katakana
  // as its hiragana (イヌ joins 犬【いぬ】); the root of a group is its first line in the file.
  std::vector<std::uint32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0u);
  for (std::uint32_t start = 0; start < count;) {
    std::uint32_t stop = start + 1;
    while (stop < count && by_hash[stop].first == by_hash[start].first) ++stop;
    for (std::uint32_t i = start; i < stop; ++i)
      for (std::uint32_t j = i + 1; j < stop; ++j) {
        const Line& a = lines[by_hash[i].second];
        const Line& b = lines[by_hash[j].second];
        const std::string_view wa = store.written(a);
        const bool same_form = (!wa.empty() && wa == store.written(b)) || store.kana(a) == store.kana(b) ||
                               kana::fold(store.kana(a)) == kana::fold(store.kana(b));
        if (same_form && store.glosses(a) == store.glosses(b)) {
          const std::uint32_t ra = find_root(parent, by_hash[i].second);
          const std::uint32_t rb = find_root(parent, by_hash[j].second);
          if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
        }
      }
    start = stop;
  }
  by_hash = {};
  std::vector<std::uint32_t> root(count);
  for (std::uint32_t i = 0; i < count; ++i) root[i] = find_root(parent, i);

  // Entries in the order of their first line; their lines in headword order.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (root[a] != root[b]) return root[a] < root[b];
    const Line& la = lines[a];
    const Line& lb = lines[b];
    if (la.common != lb.common) return la.common != 0;
    if (la.irregular != lb.irregular) return !la.irregular;
    return a < b;
  });
  auto& members = store._members.owned();
  auto& first = store._first.owned();
  auto& common = store._common.owned();
  members = std::move(order);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t line = members[i];
    if (i == 0 || root[line] != root[members[i - 1]]) {
      first.push_back(i);
      common.push_back(0);
    }
    if (lines[line].common) common.back() = 1;
  }
  first.push_back(count);
  store.compact_text();
  auto& rank = store._rank.owned();
  rank.assign(common.size(), 0);
  for (std::uint32_t e = 0; e < store.size(); ++e) rank[e] = common[e] ? 0 : 1;
  auto& kanji_uses = store._kanji_uses.owned();
  kanji_uses.assign(LAST_KANJI - FIRST_KANJI + 1, 0);
  std::uint32_t common_written = 0;
  for (const Line& line : lines) {
    if (!line.common) continue;
    const std::string_view written = store.written(line);
    common_written += !written.empty();
    std::size_t pos = 0;
    char32_t previous = 0;
    while (pos < written.size()) {
      const char32_t cp = text::next_code_point(written, pos);
      if (is_kanji(cp) && cp != previous && kanji_uses[cp - FIRST_KANJI] < 0xFFFE) ++kanji_uses[cp - FIRST_KANJI];
      previous = cp;
    }
  }
  store._everyday_kanji_uses = common_written / EVERYDAY_KANJI_SHARE;
  return store;
}

EntryStore EntryStore::open(const index_file::Image& image) {
  using namespace index_file;
  EntryStore store;
  store._text = image.bytes(TEXT);
  store._lines = decltype(store._lines)::view(image.section<Line>(LINES));
  store._first = Table<std::uint32_t>::view(image.section<std::uint32_t>(FIRST));
  store._members = Table<std::uint32_t>::view(image.section<std::uint32_t>(MEMBERS));
  store._common = Table<std::uint8_t>::view(image.section<std::uint8_t>(COMMON));
  store._rank = Table<std::uint16_t>::view(image.section<std::uint16_t>(RANK));
  store._kanji_uses = Table<std::uint16_t>::view(image.section<std::uint16_t>(KANJI_USES));
  store._everyday_kanji_uses = static_cast<std::uint32_t>(std::min<std::uint64_t>(image.scalar(EVERYDAY_KANJI_USES), UINT32_MAX));
  store._ranked = image.scalar(RANKED) != 0;

  // Every number that indexes something is checked here, once, so that searches need not.
  const std::uint64_t text = store._text.size();
  const std::size_t line_count = store._lines.size();
  const std::size_t entries = store._common.size();
  auto inside = [text](std::uint64_t off, std::uint64_t len) { return off <= text && len <= text - off; };
  for (const Line& l : store._lines)
    if (!inside(l.word_off, l.word_len) || (l.reading_len != 0 && !inside(l.reading_off, l.reading_len)) ||
        !inside(l.glosses_off, l.glosses_len) || l.common > 1 || l.irregular > 1)
      Image::fail("a line outside the text");
  if (entries == 0 || store._first.size() != entries + 1 || store._rank.size() != entries ||
      store._members.size() != line_count ||
      store._kanji_uses.size() != LAST_KANJI - FIRST_KANJI + 1 || line_count > UINT32_MAX)
    Image::fail("arrays of unequal lengths");
  // Each entry has a line: its first place is below the next entry's.
  if (store._first[0] != 0 || store._first[entries] != line_count) Image::fail("entries outside the lines");
  for (std::size_t e = 0; e < entries; ++e)
    if (store._first[e] >= store._first[e + 1]) Image::fail("an entry without lines");
  for (std::uint32_t id : store._members)
    if (id >= line_count) Image::fail("a line that does not exist");
  return store;
}

void EntryStore::save(index_file::Contents& contents) const {
  using namespace index_file;
  contents.set(TEXT, std::span<const char>(_text.data(), _text.size()));
  contents.set(LINES, _lines.span());
  contents.set(FIRST, _first.span());
  contents.set(MEMBERS, _members.span());
  contents.set(COMMON, _common.span());
  contents.set(RANK, _rank.span());
  contents.set(KANJI_USES, _kanji_uses.span());
  contents.set(EVERYDAY_KANJI_USES, _everyday_kanji_uses);
  contents.set(RANKED, _ranked ? 1 : 0);
}

std::size_t EntryStore::owned_bytes() const {
  return (_lines.viewed() ? 0 : _text.size()) + _lines.owned_bytes() + _first.owned_bytes() +
         _members.owned_bytes() + _common.owned_bytes() + _rank.owned_bytes() +
         _kanji_uses.owned_bytes();
}

void EntryStore::compact_text() {
  // Only the forms, and each entry's glosses once (its lines have the same glosses): the
  // file's brackets, slashes and line breaks, and glosses repeated for other spellings, are
  // not kept. The index file is a third smaller for it.
  auto& lines = _lines.owned();
  big_memory::Buffer compact(_text.size());
  char* out = compact.data();
  const auto put = [&out, &compact](std::string_view s) {
    const auto at = static_cast<std::uint32_t>(out - compact.data());
    if (!s.empty()) std::memcpy(out, s.data(), s.size());
    out += s.size();
    return at;
  };
  for (std::uint32_t e = 0; e < size(); ++e) {
    const auto glosses_off = put(glosses(head(e)));
    for (std::uint32_t id : lines_of(e)) {
      Line& l = lines[id];
      const std::string_view word(_text.data() + l.word_off, l.word_len);
      const std::string_view reading(_text.data() + l.reading_off, l.reading_len);
      l.word_off = put(word);
      if (l.reading_len != 0) l.reading_off = put(reading);
      l.glosses_off = glosses_off;
    }
  }
  _text = std::string_view(compact.data(), static_cast<std::size_t>(out - compact.data()));
  _text_buffer = std::move(compact);
}

std::uint32_t EntryStore::rarest_kanji(std::string_view text) const {
  std::uint32_t rarest = NO_KANJI;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = text::next_code_point(text, pos);
    if (is_kanji(cp))
      rarest = std::min<std::uint32_t>(rarest, _kanji_uses[cp - FIRST_KANJI]);
  }
  return rarest;
}

std::uint32_t EntryStore::rare_kanji_cost(std::string_view text) const {
  const std::uint32_t uses = rarest_kanji(text);
  if (uses == NO_KANJI) return 0;
  const auto everyday = static_cast<int>(std::bit_width(_everyday_kanji_uses));
  const int below = everyday - std::min(static_cast<int>(std::bit_width(uses)), everyday);
  return RARE_KANJI * static_cast<std::uint32_t>(below);
}

namespace {

// A word the costs do not know counts as a rare one; "(P)" is worth a good deal of cost, a
// form marked irregular more.
constexpr int UNKNOWN_COST = 12000;
constexpr int NOT_COMMON = 3000;
constexpr int IRREGULAR = 6000;

}  // namespace

void EntryStore::rank(const morphology::WordCosts& costs) {
  // What orders the spellings of one entry: the rank, and for a word written in kanji the
  // commonness of its kanji (川 before 河); a word usually written in kana keeps its order.
  auto& lines = _lines.owned();
  std::vector<std::uint32_t> order_key(lines.size());
  auto rank_lines = [this, &lines, &costs, &order_key](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      Line& line = lines[i];
      const std::string_view written = this->written(line);
      const std::string_view kana = this->kana(line);
      auto cost = costs.cost(written.empty() ? kana : written, kana);
      // A word usually written in kana (為る, "(uk)" in its first sense's codes) is counted
      // as its kana.
      const bool usually_kana = !written.empty() && glosses(line).substr(0, 40).find("(uk)") != std::string_view::npos;
      if (usually_kana) {
        const auto as_kana = costs.cost(kana, kana);
        if (as_kana && (!cost || *as_kana < *cost)) cost = as_kana;
      }
      // A word written in kana is not marked down for an old kanji spelling (為る [する] (oK)).
      const int r = std::clamp(cost.value_or(UNKNOWN_COST), 0, 30000) + (line.common ? 0 : NOT_COMMON) +
                    (line.irregular && !usually_kana ? IRREGULAR : 0);
      line.rank = static_cast<std::uint16_t>(std::min(r, 0xFFFF));
      order_key[i] = line.rank + (usually_kana ? 0 : rare_kanji_cost(written));
    }
  };
  // Half the lines on a second thread: this runs after the file is read, before searches.
  const std::size_t half = lines.size() / 2;
  std::thread other(rank_lines, half, lines.size());
  rank_lines(0, half);
  other.join();
  auto& members = _members.owned();
  auto& entry_rank = _rank.owned();
  for (std::uint32_t e = 0; e < size(); ++e) {
    const auto first = members.begin() + _first[e];
    const auto last = members.begin() + _first[e + 1];
    // A written form heads its entry before a kana-only line joined to it (犬 before イヌ).
    auto before = [this, &order_key](std::uint32_t a, std::uint32_t b) {
      const Line& la = _lines[a];
      const Line& lb = _lines[b];
      if ((la.reading_len == 0) != (lb.reading_len == 0)) return la.reading_len != 0;
      return order_key[a] < order_key[b];
    };
    // An entry has a few lines: insertion sort, stable and without allocating; a file may
    // give one thousands, which take the sort of any length.
    if (last - first > 32) {
      std::stable_sort(first, last, before);
    } else {
      for (auto it = first + (first == last ? 0 : 1); it < last; ++it)
        for (auto at = it; at != first && before(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
    }
    entry_rank[e] = 0xFFFF;
    for (auto it = first; it != last; ++it) entry_rank[e] = std::min(entry_rank[e], _lines[*it].rank);
  }
  _ranked = true;
}

}  // namespace local_dict

#pragma once

#include "local_dictionary/big_memory.h"
#include "local_dictionary/index_file.h"
#include "local_dictionary/table.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morphology {
class WordCosts;
}

namespace local_dict {

// One line of the file, as offsets into the decoded text.
struct Line {
  std::uint32_t word_off = 0;
  std::uint32_t reading_off = 0;
  std::uint32_t glosses_off = 0;
  std::uint32_t glosses_len = 0;
  std::uint16_t word_len = 0;
  std::uint16_t reading_len = 0;
  std::uint8_t common = 0;  // 0 or 1: bytes, not bool, as a mapped file may hold any value
  std::uint8_t irregular = 0;
  std::uint16_t rank = 0;  // how common the line's word is; lower is more common
};
static_assert(sizeof(Line) == 24, "the index file's layout: change index_file::FORMAT");

// The file's text in one buffer and its lines grouped into entries: lines with the same
// glosses that share a written form or a reading are one entry. An entry's lines are in
// headword order (common forms first, then regular ones, then file order).
class EntryStore {
 public:
  static EntryStore build(std::string_view euc_jp);
  // The store of a checked index file, read in place. Throws VelmoriError (kind
  // index_file::ERROR_KIND) when an offset or a count does not fit.
  static EntryStore open(const index_file::Image& image);
  // Its arrays for the index file.
  void save(index_file::Contents& contents) const;
  // Ranks every line and entry by the word costs (nothing known of a word: an uncommon rank)
  // and "(P)", and puts each entry's most common form first.
  void rank(const morphology::WordCosts& costs);

  std::size_t size() const { return _common.size(); }
  std::span<const std::uint32_t> lines_of(std::uint32_t entry) const {
    return {_members.data() + _first[entry], _first[entry + 1] - _first[entry]};
  }
  const Line& line(std::uint32_t id) const { return _lines[id]; }
  const Line& head(std::uint32_t entry) const { return _lines[_members[_first[entry]]]; }
  bool common(std::uint32_t entry) const { return _common[entry] != 0; }
  // Lower is more common: the best rank of the entry's lines.
  std::uint16_t rank(std::uint32_t entry) const { return _rank[entry]; }
  // Whether the ranks come from word costs, or only from "(P)" (0 common, 1 not).
  bool ranked() const { return _ranked; }
  // How many common ("(P)") written forms use the rarest kanji of this text; NO_KANJI when it
  // has none. A kanji few common words use marks a rare spelling or a learned word (河 and
  // 眼 against 川 and 目).
  static constexpr std::uint32_t NO_KANJI = 0xFFFF;
  std::uint32_t rarest_kanji(std::string_view text) const;
  // What a rare kanji costs a word, as rank: nothing for kanji that many common words use,
  // more for each halving of their number below that.
  std::uint32_t rare_kanji_cost(std::string_view text) const;
  std::size_t line_count() const { return _lines.size(); }
  // The memory the store owns (nothing when it reads a mapped file).
  std::size_t owned_bytes() const;

  // A line's written form (empty for a kana-only line) and its kana.
  std::string_view written(const Line& l) const {
    return l.reading_len == 0 ? std::string_view() : std::string_view(_text.data() + l.word_off, l.word_len);
  }
  std::string_view kana(const Line& l) const {
    return l.reading_len == 0 ? std::string_view(_text.data() + l.word_off, l.word_len)
                              : std::string_view(_text.data() + l.reading_off, l.reading_len);
  }
  std::string_view glosses(const Line& l) const { return {_text.data() + l.glosses_off, l.glosses_len}; }
  // The entry's headword: its first written form, or its first kana.
  std::string_view headword(std::uint32_t entry) const {
    const Line& l = head(entry);
    return l.reading_len == 0 ? kana(l) : written(l);
  }

 private:
  void compact_text();

  big_memory::Buffer _text_buffer;  // the forms and glosses, when built here
  std::string_view _text;           // in that buffer or in the mapped file
  Table<Line, big_memory::Allocator<Line>> _lines;
  Table<std::uint32_t> _first;    // entry → its first place in _members; one more at the end
  Table<std::uint32_t> _members;  // line ids
  Table<std::uint8_t> _common;
  Table<std::uint16_t> _rank;
  Table<std::uint16_t> _kanji_uses;  // by code point from FIRST_KANJI
  std::uint32_t _everyday_kanji_uses = 0;  // a kanji used this often costs nothing
  bool _ranked = false;
};

}  // namespace local_dict

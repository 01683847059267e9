#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One kanji as KANJIDIC2 describes it. A number that the file does not give is 0.
struct Kanji {
  std::string literal;
  std::vector<std::string> on;        // katakana
  std::vector<std::string> kun;       // with the okurigana mark: た.べる, いぬ-
  std::vector<std::string> meanings;  // English
  int strokes = 0;                    // the first count; the others are common miscounts
  int grade = 0;
  int frequency = 0;  // rank among the 2,500 most used
  int jlpt = 0;       // the old four-level test
  int radical = 0;    // classical (Kangxi) radical number
  bool operator==(const Kanji&) const = default;
};

// The kanji of a KANJIDIC2 file, read once and immutable afterwards, so any number of
// threads may look them up at once. Nanori (readings used in names) are left out.
class KanjiDictionary {
 public:
  static constexpr const char* KANJIDIC_PATH = "/usr/share/edict/kanjidic2.xml.gz";

  // Reads the file, gzip-compressed or not. Throws VelmoriError (kind "KanjiError") when it
  // cannot be read, is not well-formed XML, or holds no kanji.
  static std::shared_ptr<const KanjiDictionary> load(const std::string& path = KANJIDIC_PATH);
  // The same from the file's bytes.
  static std::shared_ptr<const KanjiDictionary> from_bytes(std::string_view xml);

  std::optional<Kanji> find(char32_t code_point) const;
  std::size_t size() const { return _records.size(); }
  // Every kanji's code point, ascending.
  std::vector<char32_t> code_points() const;

  // Packed for size: the texts of all kanji sit in one buffer, each ended by a NUL.
  struct Record {
    char32_t code = 0;
    std::uint32_t text = 0;  // offset of the literal, then the on, kun and meanings
    std::uint16_t on = 0, kun = 0, meanings = 0;
    std::uint16_t frequency = 0;
    std::uint8_t strokes = 0, grade = 0, jlpt = 0, radical = 0;
  };
  KanjiDictionary(std::vector<Record> records, std::string texts);

 private:
  std::vector<Record> _records;  // sorted by code
  std::string _texts;
};

// The one code point of a text that is exactly one kanji of the CJK blocks, else nothing.
std::optional<char32_t> single_kanji(std::string_view text);
bool is_kanji(char32_t code_point);

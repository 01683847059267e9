/*
 * Checks how one line of a name file, already in UTF-8, is split into written form, reading and
 * senses with their types and glosses. The tests hand single lines to parse_name_line and look at
 * the NameLine it fills, including lines it must refuse. The last test walks the table of types
 * that the senses point into.
 */
#include "names/name_reader.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The types are pointers, so their codes are copied out to be compared as text.
std::vector<std::string> codes(const names::NameSense& sense) {
  std::vector<std::string> out;
  for (const names::NameType* type : sense.types) out.emplace_back(type->code);
  return out;
}

TEST(NameReader, ALineWithItsReadingTypesAndRomanisedForm) {
  names::NameLine line;
  ASSERT_TRUE(names::parse_name_line("田中 [たなか] /(p,s,f) Tanaka/", line));
  EXPECT_EQ(line.written, "田中");
  EXPECT_EQ(line.reading, "たなか");
  ASSERT_EQ(line.senses.size(), 1u);
  EXPECT_EQ(codes(line.senses[0]), (std::vector<std::string>{"p", "s", "f"}));
  EXPECT_EQ(line.senses[0].glosses, (std::vector<std::string_view>{"Tanaka"}));
  EXPECT_EQ(names::type_count(line), 3u);
}

TEST(NameReader, EachBracketOfTypesStartsASense) {
  names::NameLine line;
  // "/ABC/" has no bracket of its own, so it joins the sense opened by (c); (o) then opens the
  // second. The type count adds up over both senses, 1 + 1.
  ASSERT_TRUE(names::parse_name_line(
      "ＡＢＣ [エービーシー] /(c) American Broadcasting Company/ABC/(o) Audit Bureau of Circulations/", line));
  ASSERT_EQ(line.senses.size(), 2u);
  EXPECT_EQ(codes(line.senses[0]), (std::vector<std::string>{"c"}));
  EXPECT_EQ(line.senses[0].glosses, (std::vector<std::string_view>{"American Broadcasting Company", "ABC"}));
  EXPECT_EQ(codes(line.senses[1]), (std::vector<std::string>{"o"}));
  EXPECT_EQ(names::type_count(line), 2u);
}

TEST(NameReader, UnknownBracketsStayTextAndKanaOnlyLinesHaveNoReading) {
  names::NameLine line;
  ASSERT_TRUE(names::parse_name_line("日本英語検定協会 [にほんえいごけんていきょうかい] /(o) Eiken Foundation/(formerly) STEP/", line));
  ASSERT_EQ(line.senses.size(), 1u);
  EXPECT_EQ(line.senses[0].glosses, (std::vector<std::string_view>{"Eiken Foundation", "(formerly) STEP"}));
  // The same line object is used again after a name with a reading, so the empty reading below
  // also shows that nothing is left from the earlier parse.
  ASSERT_TRUE(names::parse_name_line("ハナコ /(f) Hanako/", line));
  EXPECT_EQ(line.written, "ハナコ");
  EXPECT_EQ(line.reading, "");
  ASSERT_TRUE(names::parse_name_line("壊れ [こわれ] /(x) not a type/", line));
  EXPECT_TRUE(line.senses[0].types.empty());
  EXPECT_EQ(line.senses[0].glosses, (std::vector<std::string_view>{"(x) not a type"}));
}

TEST(NameReader, LinesOfNoNameAreRefused) {
  names::NameLine line;
  // In order: an empty line, no slash, a bracket left open, no written form, a type without a
  // gloss, and an empty gloss.
  for (const char* bad : {"", "行に斜線がない", "名 [な /(s) Na/", " [な] /(s) Na/", "名 [な] /(s)/", "名 [な] //"})
    EXPECT_FALSE(names::parse_name_line(bad, line)) << bad;
}

TEST(NameReader, EveryTypeHasAUkrainianLabel) {
  for (const names::NameType& type : names::name_types()) {
    bool cyrillic = false, latin = false;
    // next_code_point moves pos past the character it returns, which is why the loop has no step
    // of its own.
    for (std::size_t pos = 0; pos < type.uk.size();) {
      const char32_t c = text::next_code_point(type.uk, pos);
      cyrillic = cyrillic || (c >= 0x0400 && c <= 0x04FF);
      // The test for ASCII comes first, so isalpha is not given a value outside its range.
      latin = latin || (c < 0x80 && std::isalpha(static_cast<int>(c)));
    }
    EXPECT_TRUE(cyrillic && !latin) << type.code;
    EXPECT_FALSE(type.english.empty()) << type.code;
  }
  for (const char* code : {"s", "g", "f", "m", "p", "st", "c", "o", "pr", "wk", "u", "h", "dei", "ch", "myth", "ev"})
    EXPECT_NE(names::find_type(code), nullptr) << code;
}

}  // namespace

// The shortcuts of the text helpers (ASCII, short UTF-8 forms) must answer as ICU does.
#include "common/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace {

// The reference answer, from ICU's own tables: a space separator, or a character whose direction
// class is block separator, segment separator or white space. The classes are needed for control
// characters such as tab and newline, which are no space separators.
bool icu_white_space(char32_t cp) {
  if (u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR) return true;
  const UCharDirection d = u_charDirection(static_cast<UChar32>(cp));
  return d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR || d == U_WHITE_SPACE_NEUTRAL;
}

TEST(TextFastPathTest, WhiteSpaceOfEveryAsciiCharacterIsIcus) {
  for (char32_t cp = 0; cp < 0x80; ++cp) EXPECT_EQ(text::is_space(cp), icu_white_space(cp)) << static_cast<unsigned>(cp);
}

TEST(TextFastPathTest, EveryAsciiCharacterTrimsFoldsAndLowersAsAnyOtherText) {
  // Each character between letters, once alone and once beside a non-ASCII letter, which
  // takes the ICU path: both must agree.
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    std::string c(1, static_cast<char>(cp));
    const std::string ascii = "Ab" + c + "Cd";
    const std::string mixed = "Ab" + c + "Cdé";
    // é is lower-case already and folds to itself, so adding it to the ASCII result must give the
    // result of the mixed text.
    EXPECT_EQ(text::norm_def(ascii) + "é", text::norm_def(mixed)) << static_cast<unsigned>(cp);
    EXPECT_EQ(text::norm_text(ascii) + "é", text::norm_text(mixed)) << static_cast<unsigned>(cp);
    EXPECT_EQ(text::to_lower(ascii) + "é", text::to_lower(mixed)) << static_cast<unsigned>(cp);
    EXPECT_EQ(text::trim(c + "x" + c), icu_white_space(cp) ? "x" : c + "x" + c) << static_cast<unsigned>(cp);
  }
}

TEST(TextFastPathTest, InvalidBytesStillBecomeReplacementWhenFolded) {
  EXPECT_EQ(text::norm_def("A\xff B"), "a\uFFFD b");
  EXPECT_EQ(text::to_lower("A\xff"), "a\uFFFD");
}

bool icu_valid(const std::string& s) {
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    UChar32 c = 0;
    // U8_NEXT moves i forward itself and sets c below zero for an ill-formed sequence.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    if (c < 0) return false;
  }
  return true;
}

TEST(TextFastPathTest, ValidUtf8AsIcuJudgesEveryTwoAndThreeByteForm) {
  const auto check = [](const std::string& s) {
    EXPECT_EQ(text::is_valid_utf8(s), icu_valid(s)) << std::hex << static_cast<int>(s[0] & 0xFF);
  };
  std::string s;
  for (int a = 0x80; a < 0x100; ++a) {
    for (int b = 0; b < 0x100; ++b) {
      s = {static_cast<char>(a), static_cast<char>(b)};
      check(s);
      // The same bytes once more behind an ASCII character, so that the form does not start the
      // text.
      check("x" + s);
      // The third bytes sit at the edges of the continuation range 0x80 to 0xBF and just outside
      // it, at 0x7F and 0xC0.
      for (int c : {0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) check(s + static_cast<char>(c));
    }
  }
}

TEST(TextFastPathTest, ValidUtf8FindsAnInvalidByteAfterAnyRunOfAscii) {
  // Runs of 0 to 19 put the first non-ASCII byte at every offset of a 16-byte block, where a check
  // that skips ASCII in blocks could miss it.
  for (std::size_t run = 0; run < 20; ++run) {
    const std::string ascii(run, 'a');
    EXPECT_TRUE(text::is_valid_utf8(ascii + "猫" + ascii)) << run;
    EXPECT_FALSE(text::is_valid_utf8(ascii + "\xff" + ascii)) << run;
    EXPECT_FALSE(text::is_valid_utf8(ascii + "\xe7\x8c")) << run;
  }
}

}  // namespace

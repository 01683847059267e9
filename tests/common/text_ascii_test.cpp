// The ASCII shortcuts of the text helpers must answer as ICU does.
#include "common/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace {

bool icu_white_space(char32_t cp) {
  if (u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR) return true;
  const UCharDirection d = u_charDirection(static_cast<UChar32>(cp));
  return d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR || d == U_WHITE_SPACE_NEUTRAL;
}

TEST(TextAsciiTest, WhiteSpaceOfEveryAsciiCharacterIsIcus) {
  for (char32_t cp = 0; cp < 0x80; ++cp) EXPECT_EQ(text::is_space(cp), icu_white_space(cp)) << static_cast<unsigned>(cp);
}

TEST(TextAsciiTest, EveryAsciiCharacterTrimsFoldsAndLowersAsAnyOtherText) {
  // Each character between letters, once alone and once beside a non-ASCII letter, which
  // takes the ICU path: both must agree.
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    std::string c(1, static_cast<char>(cp));
    const std::string ascii = "Ab" + c + "Cd";
    const std::string mixed = "Ab" + c + "Cdé";
    EXPECT_EQ(text::norm_def(ascii) + "é", text::norm_def(mixed)) << static_cast<unsigned>(cp);
    EXPECT_EQ(text::norm_text(ascii) + "é", text::norm_text(mixed)) << static_cast<unsigned>(cp);
    EXPECT_EQ(text::to_lower(ascii) + "é", text::to_lower(mixed)) << static_cast<unsigned>(cp);
    EXPECT_EQ(text::trim(c + "x" + c), icu_white_space(cp) ? "x" : c + "x" + c) << static_cast<unsigned>(cp);
  }
}

TEST(TextAsciiTest, InvalidBytesStillBecomeReplacementWhenFolded) {
  EXPECT_EQ(text::norm_def("A\xff B"), "a\uFFFD b");
  EXPECT_EQ(text::to_lower("A\xff"), "a\uFFFD");
}

}  // namespace

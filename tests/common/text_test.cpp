/*
 * Checks the text helpers on chosen examples, from white space and folding to the repair of
 * invalid bytes, charsets and cuts. Lengths and limits count code points, not bytes.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, WhiteSpaceFollowsUnicodeCategories) {
  for (char32_t cp : {U' ', U'\t', U'\n', U'\r', U'\x0b', U'\x0c', U'\x1c', U'\x1d', U'\x1e',
                      U'\x1f', U'\u0085', U'\u00a0', U'\u2003', U'\u2028', U'\u2029', U'\u3000'})
    EXPECT_TRUE(text::is_space(cp)) << std::hex << static_cast<unsigned>(cp);
  // The zero-width space U+200B is no white space here despite its name, and neither is the NUL
  // character.
  for (char32_t cp : {U'a', U'\u200b', U'\ufeff', U'\u3001', U'0', U'\x00'})
    EXPECT_FALSE(text::is_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(TextTest, TrimAndNormText) {
  EXPECT_EQ(text::trim("\u3000 猫 \u00a0\n"), "猫");
  EXPECT_EQ(text::trim(" \t "), "");
  EXPECT_EQ(text::trim("a b"), "a b");
  // Unlike trim, norm_text drops the white space inside the text as well.
  EXPECT_EQ(text::norm_text(" 食 べ\u3000る\n"), "食べる");
  EXPECT_EQ(text::norm_text(""), "");
}

TEST(TextTest, NormDefFoldsSpaceAndLowersFully) {
  EXPECT_EQ(text::norm_def("  To  Eat;\n Consume "), "to eat; consume");
  // Full lower-casing: the final sigma and the dotted capital I.
  EXPECT_EQ(text::norm_def("ΟΔΟΣ"), "οδος");
  // One code point becomes two, an i and a combining dot, so folded text can be longer than its
  // source.
  EXPECT_EQ(text::norm_def("İ"), "i\u0307");
}

TEST(TextTest, CodePointLengthAndCut) {
  EXPECT_EQ(text::cp_length("猫a😀"), 3u);
  EXPECT_EQ(text::cp_cut("猫a😀b", 3), "猫a😀");
  EXPECT_EQ(text::cp_cut("abc", 5), "abc");
  EXPECT_EQ(text::cp_cut("abc", 0), "");
}

TEST(TextTest, InvalidUtf8BecomesReplacement) {
  EXPECT_FALSE(text::is_valid_utf8("a\xff"));
  EXPECT_EQ(text::sanitize_utf8("a\xffz"), "a\uFFFDz");
  // A cut sequence gives one replacement for each of its bytes, not one for the whole.
  EXPECT_EQ(text::sanitize_utf8("\xe7\x8c"), "\uFFFD\uFFFD");
  EXPECT_EQ(text::latin1_to_utf8("caf\xe9"), "café");
}

TEST(TextTest, DecodesDeclaredCharsets) {
  EXPECT_EQ(text::decode_charset("\x94\x4c", "Shift_JIS"), "猫");
  EXPECT_EQ(text::decode_charset("\xc7\xad", "euc-jp"), "猫");
  // Bytes that are valid UTF-8 are read as such even where Latin-1 is declared.
  EXPECT_EQ(text::decode_charset("猫", "ISO-8859-1"), "猫");
  EXPECT_EQ(text::decode_charset("猫", "latin-1"), "猫");
  EXPECT_EQ(text::decode_charset("猫\xff", "no-such-charset"), "猫\uFFFD");
}

}  // namespace

TEST(TextTest, CutAtWordKeepsWholeWordsWithinTheLimit) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string cut;
  };
  const Case cases[] = {
      {"dog cat", 10, "dog cat"},
      {"dog cat mouse", 9, "dog cat"},
      {"dog cat mouse", 7, "dog cat"},
      {"今日はいい天気ですね", 6, "今日はいい"},
      {"今日はいい天気ですね", 7, "今日はいい天気"},
      {"犬が好き。猫も好き。", 8, "犬が好き。猫も"},
      {"aaaaaaaaaaaaaaaa", 4, "aaaa"},  // no boundary: cut at the limit
      {"", 3, ""},
  };
  // In 今日はいい天気ですね a limit of 6 falls inside 天気, so the cut goes back to 5 characters, while 7 ends
  // right after that word. A space before the cut is dropped: "dog cat mouse" at 9 gives "dog
  // cat".
  for (const Case& c : cases) EXPECT_EQ(text::cut_at_word(c.text, c.limit), c.cut) << c.text << " " << c.limit;
}

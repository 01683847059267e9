#include "local_dictionary/kana.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(KanaFold, KatakanaBecomesHiraganaAndNothingElseChanges) {
  EXPECT_EQ(kana::fold("ァアイウヴヵヶカタカナ"), "ぁあいうゔゕゖかたかな");
  // The long-vowel mark, ヷ and the middle dot have no hiragana; kanji, Latin and full-width
  // letters stay.
  EXPECT_EQ(kana::fold("ラーメン・ヷ犬dogＣＤ"), "らーめん・ヷ犬dogＣＤ");
  EXPECT_EQ(kana::fold("\xE3\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a cut sequence, byte by byte
}

struct Typed {
  const char* latin;
  std::optional<std::string> kana;
};

class RomajiTest : public testing::TestWithParam<Typed> {};

TEST_P(RomajiTest, GivesWhatAnInputMethodGives) {
  EXPECT_EQ(kana::from_romaji(GetParam().latin), GetParam().kana) << GetParam().latin;
}

INSTANTIATE_TEST_SUITE_P(
    Romaji, RomajiTest,
    testing::Values(Typed{"taberu", "たべる"}, Typed{"TABERU", "たべる"},
                    Typed{"konnichiha", "こんにちは"}, Typed{"konnnichiha", "こんにちは"},
                    Typed{"kanna", "かんな"}, Typed{"shinbun", "しんぶん"}, Typed{"hon'ya", "ほんや"},
                    Typed{"honya", "ほにゃ"}, Typed{"konnyaku", "こんにゃく"}, Typed{"hon", "ほん"},
                    Typed{"nn", "ん"}, Typed{"matte", "まって"}, Typed{"itte", "いって"},
                    Typed{"kitte", "きって"}, Typed{"zasshi", "ざっし"}, Typed{"matcha", "まっちゃ"},
                    Typed{"shi", "し"}, Typed{"si", "し"}, Typed{"tsu", "つ"}, Typed{"tu", "つ"},
                    Typed{"chi", "ち"}, Typed{"ti", "ち"}, Typed{"fu", "ふ"}, Typed{"hu", "ふ"},
                    Typed{"ji", "じ"}, Typed{"zi", "じ"}, Typed{"jya", "じゃ"}, Typed{"ja", "じゃ"},
                    Typed{"kyouto", "きょうと"}, Typed{"toukyou", "とうきょう"}, Typed{"raamen", "らあめん"},
                    Typed{"ra-men", "らーめん"}, Typed{"wo", "を"}, Typed{"xtu", "っ"}, Typed{"la", "ぁ"},
                    Typed{"fairu", "ふぁいる"}, Typed{"thi-", "てぃー"}, Typed{"vu", "ゔ"},
                    // Not rōmaji: a letter left over, a space, a digit, nothing at all.
                    Typed{"dog", std::nullopt}, Typed{"to eat", std::nullopt}, Typed{"x1", std::nullopt},
                    Typed{"q", std::nullopt}, Typed{"", std::nullopt}, Typed{"'", std::nullopt}));

}  // namespace

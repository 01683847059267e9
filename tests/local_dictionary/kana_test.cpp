/*
 * Pins down how typed text is brought to forms that can be compared: widths and katakana folded,
 * rōmaji turned into kana. A spelling with one exact answer goes through from_romaji, while
 * romaji_readings gives a list of candidates in which the right word has to appear. Text that is
 * no rōmaji gives nullopt or an empty list.
 */
#include "local_dictionary/kana.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

TEST(KanaFold, KatakanaBecomesHiraganaAndNothingElseChanges) {
  EXPECT_EQ(kana::fold("ァアイウヴヵヶカタカナ"), "ぁあいうゔゕゖかたかな");
  // The long-vowel mark, ヷ and the middle dot have no hiragana; kanji stay. Latin letters at
  // either width are the same key, as are the wave dash and its full-width look-alike.
  EXPECT_EQ(kana::fold("ラーメン・ヷ犬DogＣＤ"), "らーめん・ヷ犬dogcd");
  EXPECT_EQ(kana::fold("Ｊ-ＰＯＰ"), kana::fold("J-POP"));
  EXPECT_EQ(kana::fold("あぼ〜ん"), kana::fold("あぼ～ん"));
  // Each of the two bytes left of a three-byte character becomes its own U+FFFD (EF BF BD), so 2
  // bytes in give 6 out.
  EXPECT_EQ(kana::fold("\xE3\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a cut sequence, byte by byte
}

struct Typed {
  const char* latin;
  // nullopt means the whole input is refused, not converted in part.
  std::optional<std::string> kana;
};

class RomajiTest : public testing::TestWithParam<Typed> {};

TEST_P(RomajiTest, GivesWhatAnInputMethodGives) {
  EXPECT_EQ(kana::from_romaji(GetParam().latin), GetParam().kana) << GetParam().latin;
}

// An n is ん at the end or before a consonant such as b, but joins a following y: honya is ほにゃ, and
// the apostrophe in hon'ya parts the two into ほんや.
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

// Unlike fold, normalize keeps case and katakana: ＵＴＦ－８ becomes UTF-8, not utf-8. The half-width ﾋ
// and its separate voicing mark ﾞ join into the one character ビ.
TEST(KanaNormalize, WidthAndLookAlikesBecomeWhatTheKeysHold) {
  const std::pair<const char*, const char*> cases[] = {
      {"ﾈｺ", "ネコ"}, {"ﾃﾚﾋﾞ", "テレビ"}, {"ｺｰﾋｰ", "コーヒー"}, {"ｄｏｇ", "dog"},
      {"Ｔシャツ", "Tシャツ"}, {"ＵＴＦ－８", "UTF-8"}, {"犬", "犬"}, {"\xE3\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [typed, normalized] : cases) EXPECT_EQ(kana::normalize(typed), normalized) << typed;
}

TEST(KanaLatin, LongVowelMarksAreDoubledAndOtherLettersRefused) {
  // A marked vowel is doubled as it is, so ō gives oo, not ou, and case is kept. Reaching とうきょう
  // from tookyoo is left to romaji_readings.
  EXPECT_EQ(kana::latin("Tōkyō"), "Tookyoo");
  EXPECT_EQ(kana::latin("tôkyô ōkii"), "tookyoo ookii");
  EXPECT_EQ(kana::latin("I'm sorry"), "I'm sorry");
  EXPECT_EQ(kana::latin("café"), std::nullopt);
  EXPECT_EQ(kana::latin("ねこ"), std::nullopt);
}

TEST(KanaRomajiReadings, SpellingsOfOneWordReachItsReading) {
  struct Case {
    const char* typed;
    const char* reading;
  };
  const Case cases[] = {
      {"tookyoo", "とうきょう"}, {"toukyou", "とうきょう"}, {"ookii", "おおきい"}, {"sensee", "せんせい"},
      {"shimbun", "しんぶん"}, {"simbun", "しんぶん"}, {"sampo", "さんぽ"}, {"sammai", "さんまい"},
      {"tsudzuku", "つづく"}, {"tuzuku", "つづく"}, {"hurui", "ふるい"}, {"zisyo", "じしょ"},
      {"tizu", "ちず"}, {"syasin", "しゃしん"}, {"konnichiwa", "こんにちは"}, {"konbanwa", "こんばんは"},
      {"benkyou suru", "べんきょうする"}, {"Toukyou", "とうきょう"},
  };
  for (const Case& c : cases) {
    const auto readings = kana::romaji_readings(c.typed);
    EXPECT_NE(std::find(readings.begin(), readings.end(), c.reading), readings.end()) << c.typed;
    // Doubtful spellings can multiply the readings, so the list has to stay within 16 for each of
    // these words.
    EXPECT_LE(readings.size(), 16u);
  }
  // The letters as typed come first; a doubled consonant stays a small tsu.
  EXPECT_EQ(kana::romaji_readings("konnichiwa").front(), "こんにちわ");
  // A doubled m is no small tsu: the first m is ん, as it is before b in shimbun and before p in
  // sampo.
  EXPECT_EQ(kana::romaji_readings("kamma").front(), "かんま");
  EXPECT_EQ(kana::romaji_readings("kitte").front(), "きって");
  EXPECT_TRUE(kana::romaji_readings("dog").empty());
}

}  // namespace

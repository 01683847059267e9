#include "local_dictionary/deinflection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace deinflection;

struct Row {
  const char* typed;
  const char* dictionary;
  std::uint16_t classes;
};

class DeinflectTest : public testing::TestWithParam<Row> {};

// Each inflected form reaches its dictionary form with the class the dictionary must hold.
TEST_P(DeinflectTest, ReachesTheDictionaryForm) {
  const Row& row = GetParam();
  const auto found = deinflect(row.typed);
  const auto it = std::find_if(found.begin(), found.end(), [&](const Candidate& c) { return c.word == row.dictionary; });
  ASSERT_NE(it, found.end()) << row.typed << " does not reach " << row.dictionary;
  EXPECT_NE(it->classes & row.classes, 0) << row.typed << " → " << row.dictionary << " classes " << it->classes;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeinflectTest,
    testing::Values(
        // Polite, negative, past, te-form of ichidan, godan, kuru and suru verbs.
        Row{"たべました", "たべる", ICHIDAN}, Row{"たべます", "たべる", ICHIDAN},
        Row{"たべません", "たべる", ICHIDAN}, Row{"たべませんでした", "たべる", ICHIDAN},
        Row{"食べなかった", "食べる", ICHIDAN}, Row{"食べない", "食べる", ICHIDAN},
        Row{"食べた", "食べる", ICHIDAN}, Row{"食べて", "食べる", ICHIDAN},
        Row{"食べている", "食べる", ICHIDAN}, Row{"食べていた", "食べる", ICHIDAN},
        Row{"行って", "行く", GODAN_IKU}, Row{"行った", "行く", GODAN_IKU}, Row{"行きます", "行く", GODAN},
        Row{"言って", "言う", GODAN}, Row{"書いて", "書く", GODAN}, Row{"泳いだ", "泳ぐ", GODAN},
        Row{"話して", "話す", GODAN}, Row{"待った", "待つ", GODAN}, Row{"死んだ", "死ぬ", GODAN},
        Row{"遊んで", "遊ぶ", GODAN}, Row{"読んで", "読む", GODAN}, Row{"帰った", "帰る", GODAN},
        Row{"書かない", "書く", GODAN}, Row{"書かなかった", "書く", GODAN}, Row{"言わない", "言う", GODAN},
        Row{"きました", "くる", KURU}, Row{"こない", "くる", KURU}, Row{"きて", "くる", KURU},
        Row{"来なかった", "来る", KURU}, Row{"しました", "する", SURU}, Row{"しない", "する", SURU},
        Row{"勉強しました", "勉強", SURU_NOUN}, Row{"勉強して", "勉強", SURU_NOUN},
        // Potential, passive, causative, causative-passive.
        Row{"食べられる", "食べる", ICHIDAN}, Row{"食べれる", "食べる", ICHIDAN}, Row{"書ける", "書く", GODAN},
        Row{"書かれる", "書く", GODAN}, Row{"書かれた", "書く", GODAN}, Row{"食べさせる", "食べる", ICHIDAN},
        Row{"書かせる", "書く", GODAN}, Row{"食べさせられた", "食べる", ICHIDAN},
        Row{"こられる", "くる", KURU}, Row{"される", "する", SURU}, Row{"させる", "する", SURU},
        // Volitional, -tai, -sou, conditional, imperative.
        Row{"食べよう", "食べる", ICHIDAN}, Row{"書こう", "書く", GODAN}, Row{"食べましょう", "食べる", ICHIDAN},
        Row{"食べたい", "食べる", ICHIDAN}, Row{"書きたかった", "書く", GODAN}, Row{"降りそう", "降りる", ICHIDAN},
        Row{"書けば", "書く", GODAN}, Row{"食べれば", "食べる", ICHIDAN}, Row{"食べたら", "食べる", ICHIDAN},
        Row{"食べろ", "食べる", ICHIDAN},
        // The adjective's -ku, -kute, -katta, -kunai and their chains.
        Row{"高く", "高い", ADJ_I}, Row{"高くて", "高い", ADJ_I}, Row{"高かった", "高い", ADJ_I},
        Row{"高くない", "高い", ADJ_I}, Row{"高くなかった", "高い", ADJ_I}, Row{"高そう", "高い", ADJ_I},
        Row{"高ければ", "高い", ADJ_I}));

TEST(Deinflect, LeavesOutWhatNoRuleReaches) {
  EXPECT_TRUE(deinflect("").empty());
  // A candidate is never the typed word itself, and each comes once.
  const auto found = deinflect("食べてしまった");
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NE(found[i].word, "食べてしまった");
    for (std::size_t j = i + 1; j < found.size(); ++j)
      EXPECT_FALSE(found[i].word == found[j].word && found[i].classes == found[j].classes) << found[i].word;
  }
  EXPECT_NE(std::find_if(found.begin(), found.end(), [](const Candidate& c) { return c.word == "食べる"; }),
            found.end());
}

TEST(Deinflect, IkuComesBeforeTheRegularGodanReadingOfItsTeForm) {
  const auto found = deinflect("行って");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().word, "行く");
}

TEST(Deinflect, AVeryLongWordEndsQuickly) {
  std::string word;
  for (int i = 0; i < 3000; ++i) word += "ました";
  EXPECT_TRUE(deinflect(word).empty());
}

}  // namespace

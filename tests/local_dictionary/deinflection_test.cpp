#include "local_dictionary/deinflection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace deinflection;

struct Row {
  const char* typed;
  const char* dictionary;
  std::uint32_t classes;  // the dictionary word must have one of these
  const char* chain;      // the Ukrainian line, or nullptr when any
};

// The candidate for the word with one of the classes, first in the order found.
const Candidate* find(const std::vector<Candidate>& found, const Row& row) {
  const auto it = std::find_if(found.begin(), found.end(),
                               [&](const Candidate& c) { return c.word == row.dictionary && (c.classes & row.classes); });
  return it == found.end() ? nullptr : &*it;
}

class DeinflectTest : public testing::TestWithParam<Row> {};

TEST_P(DeinflectTest, ReachesTheDictionaryFormWithItsClass) {
  const Row& row = GetParam();
  const auto found = deinflect(row.typed);
  const Candidate* c = find(found, row);
  ASSERT_NE(c, nullptr) << row.typed << " does not reach " << row.dictionary;
  if (row.chain != nullptr) EXPECT_EQ(describe(c->reasons), row.chain) << row.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, DeinflectTest,
    testing::Values(
        // Polite, negative, past, te-form.
        Row{"たべました", "たべる", V1, "ввічлива форма, минулий час"}, Row{"たべません", "たべる", V1, nullptr},
        Row{"たべませんでした", "たべる", V1, "ввічлива форма, заперечення, минулий час"},
        Row{"食べなかった", "食べる", V1, "заперечення, минулий час"}, Row{"食べて", "食べる", V1, "те-форма"},
        Row{"食べさせられなかった", "食べる", V1, "каузатив, пасив, заперечення, минулий час"},
        // Godan by row, 行く's te-form, ある, 問う.
        Row{"行って", "行く", V5K_S, "те-форма"}, Row{"行きます", "行く", V5K_S, nullptr},
        Row{"書いて", "書く", V5K, nullptr}, Row{"泳いだ", "泳ぐ", V5G, nullptr}, Row{"話して", "話す", V5S, nullptr},
        Row{"待った", "待つ", V5T, nullptr}, Row{"死んだ", "死ぬ", V5N, nullptr}, Row{"遊んで", "遊ぶ", V5B, nullptr},
        Row{"読んで", "読む", V5M, nullptr}, Row{"帰った", "帰る", V5R, nullptr}, Row{"言わない", "言う", V5U, nullptr},
        Row{"あった", "ある", V5R_I, nullptr}, Row{"問うた", "問う", V5U_S, nullptr}, Row{"恋うた", "恋う", V5U, nullptr},
        Row{"いらっしゃいます", "いらっしゃる", V5ARU, nullptr}, Row{"仰いました", "仰る", V5ARU, nullptr},
        Row{"ください", "くださる", V5ARU, "наказовий спосіб"}, Row{"くれ", "くれる", V1_S, "наказовий спосіб"},
        // 来る and する in kana and kanji; a noun that takes する; -ずる.
        Row{"きました", "くる", VK, nullptr}, Row{"こない", "くる", VK, "заперечення"}, Row{"こられる", "くる", VK, nullptr},
        Row{"来なかった", "来る", VK, nullptr}, Row{"來た", "來る", VK, nullptr}, Row{"こい", "くる", VK, "наказовий спосіб"},
        Row{"しました", "する", VS_I, nullptr}, Row{"しない", "する", VS_I, nullptr}, Row{"させられた", "する", VS_I, nullptr},
        Row{"せず", "する", VS_I, "заперечення"}, Row{"勉強しました", "勉強", VS, nullptr}, Row{"勉強できる", "勉強", VS, "можливість"},
        Row{"信じない", "信ずる", VZ, nullptr}, Row{"信ぜず", "信ずる", VZ, nullptr},
        // Potential, passive, causative and its short form, causative-passive.
        Row{"作れる", "作る", V5R, "можливість"}, Row{"書かれた", "書く", V5K, "пасив, минулий час"},
        Row{"買わす", "買う", V5U, "каузатив (-су)"}, Row{"書かされる", "書く", V5K, nullptr},
        Row{"食べれる", "食べる", V1, "можливість"},
        // Conditionals, volitional, imperative, -mai.
        Row{"食べりゃ", "食べる", V1, "умовна форма"}, Row{"書きゃ", "書く", V5K, nullptr}, Row{"行けば", "行く", V5K_S, nullptr},
        Row{"食べたら", "食べる", V1, "минулий час, умовна форма"}, Row{"書こう", "書く", V5K, "спонукальна форма"},
        Row{"食べろ", "食べる", V1, nullptr}, Row{"書け", "書く", V5K, "наказовий спосіб"}, Row{"行くまい", "行く", V5K_S, nullptr},
        // Auxiliary verbs and adjectives on the stem and the te-form; colloquial and Kansai.
        Row{"行きやがる", "行く", V5K_S, "зневажливо (-яґару)"}, Row{"食べ過ぎる", "食べる", V1, nullptr},
        Row{"歩きながら", "歩く", V5K, nullptr}, Row{"飲みたがる", "飲む", V5M, nullptr}, Row{"読みになります", "読む", V5M, nullptr},
        Row{"お読みになる", "読む", V5M, "шаноблива форма"}, Row{"読みなさる", "読む", V5M, nullptr},
        Row{"食べちゃった", "食べる", V1, nullptr}, Row{"飲んじゃう", "飲む", V5M, nullptr}, Row{"書いとく", "書く", V5K, nullptr},
        Row{"食べてる", "食べる", V1, nullptr}, Row{"わかんねえ", "わかる", V5R, nullptr}, Row{"知らん", "知る", V5R, nullptr},
        Row{"行かへん", "行く", V5K_S, nullptr}, Row{"食べへん", "食べる", V1, nullptr}, Row{"行かはる", "行く", V5K_S, nullptr},
        Row{"食べなければならない", "食べる", V1, "заперечення, обов'язок"}, Row{"読んでも", "読む", V5M, nullptr},
        Row{"書いてもらった", "書く", V5K, nullptr}, Row{"行くべき", "行く", V5K_S, "повинність (-бекі)"}));

INSTANTIATE_TEST_SUITE_P(
    Adjectives, DeinflectTest,
    testing::Values(Row{"高く", "高い", ADJ_I, nullptr}, Row{"高かった", "高い", ADJ_I, "минулий час"},
                    Row{"高くなかった", "高い", ADJ_I, "заперечення, минулий час"}, Row{"高ければ", "高い", ADJ_I, nullptr},
                    Row{"よかった", "よい", ADJ_I, nullptr}, Row{"いいです", "いい", ADJ_IX, nullptr},
                    Row{"美しき", "美しい", ADJ_I, "класична означальна форма"}, Row{"高し", "高い", ADJ_I, nullptr},
                    Row{"さみい", "さむい", ADJ_I, "розмовна форма"}, Row{"たけえ", "たかい", ADJ_I, nullptr},
                    Row{"すげえ", "すごい", ADJ_I, nullptr}, Row{"なさそう", "ない", ADJ_I, nullptr}));

TEST(Deinflect, AnImpossibleChainReachesNoWordOfThatClass) {
  // ます is no godan verb, くる takes no polite stem く, and くさせる no causative of it.
  const Row impossible[] = {{"食べまさない", "食べる", V1, nullptr},
                            {"くます", "くる", VK, nullptr},
                            {"くさせる", "くる", VK, nullptr},
                            {"あらない", "ある", V5R_I, nullptr}};
  for (const Row& row : impossible) {
    const auto found = deinflect(row.typed);
    EXPECT_EQ(find(found, row), nullptr) << row.typed << " → " << row.dictionary;
  }
}

TEST(Deinflect, EachCandidateOnceAndNeverTheTypedWord) {
  EXPECT_TRUE(deinflect("").empty());
  const auto found = deinflect("食べてしまった");
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NE(found[i].word, "食べてしまった");
    for (std::size_t j = i + 1; j < found.size(); ++j)
      EXPECT_FALSE(found[i].word == found[j].word && found[i].classes == found[j].classes) << found[i].word;
  }
}

TEST(Deinflect, ClassesComeFromEdictCodes) {
  EXPECT_EQ(code_classes("v5k-s"), V5K_S);
  EXPECT_EQ(code_classes("v5r-i"), V5R_I);
  EXPECT_EQ(code_classes("adj-ix"), ADJ_IX);
  EXPECT_EQ(code_classes("prt"), PARTICLE);
  EXPECT_EQ(code_classes("n"), 0u);
  // Every rule's result is a class some rule or the dictionary uses.
  for (const Rule& rule : rules()) {
    EXPECT_NE(rule.to, 0u) << rule.inflected;
    EXPECT_NE(rule.from, 0u) << rule.inflected;
  }
}

TEST(Deinflect, AVeryLongWordEndsQuickly) {
  std::string word;
  for (int i = 0; i < 3000; ++i) word += "ました";
  EXPECT_TRUE(deinflect(word).empty());
}

}  // namespace

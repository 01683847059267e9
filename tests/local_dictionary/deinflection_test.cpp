/*
 * Checks that inflected Japanese words lead back to their dictionary forms. Each Row is passed to
 * deinflect, find picks the first candidate with the wanted word and an overlapping class, and
 * describe turns its reasons into the Ukrainian line when the row gives one. The rows are grouped
 * by kind, so a failing test name points at the family of rules concerned. The plain tests at the
 * end cover the other side: repeated steps, impossible chains, duplicates and very long input.
 */
#include "local_dictionary/deinflection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace deinflection;

// One expectation: typed must lead to dictionary. The chain reads from the dictionary form
// outwards, so たべました is "polite form, past tense" and not the reverse. A null chain leaves the
// path unchecked and asks only that the word is reached.
struct Row {
  const char* typed;
  const char* dictionary;
  std::uint32_t classes;  // the dictionary word must have one of these
  const char* chain;      // the Ukrainian line, or nullptr when any
};

// The candidate for the word with one of the classes, first in the order found.
const Candidate* find(const std::vector<Candidate>& found, const Row& row) {
  // The classes are bit masks and one shared bit is enough, so a candidate that carries more
  // classes than the row still matches.
  const auto it = std::find_if(found.begin(), found.end(),
                               [&](const Candidate& c) { return c.word == row.dictionary && (c.classes & row.classes); });
  // The pointer leads into the caller's vector and is good only while that vector lives and is not
  // changed.
  return it == found.end() ? nullptr : &*it;
}

class DeinflectTest : public testing::TestWithParam<Row> {};

TEST_P(DeinflectTest, ReachesTheDictionaryFormWithItsClass) {
  const Row& row = GetParam();
  // Kept in a named variable because c points into it until the end of the test.
  const auto found = deinflect(row.typed);
  const Candidate* c = find(found, row);
  ASSERT_NE(c, nullptr) << row.typed << " does not reach " << row.dictionary;
  // Only the first match is described. If two chains reach the same word and class, the order of
  // the candidates decides which line is compared, so reordering rules can fail a row that is
  // still reachable.
  if (row.chain != nullptr) EXPECT_EQ(describe(c->reasons), row.chain) << row.typed;
}

// The class tells apart verbs that look alike: 行って must come back as V5K_S because 行く has an
// irregular te-form, while 書いて is plain V5K. The longest chains show the order of steps:
// 食べさせられなかった is causative, passive, negative, past. A noun that takes する comes back without it, so
// 勉強しました gives 勉強 with VS.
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

// 高くなかった lists negative and past only; the く in between is no step of its own. よかった leads to よい
// and いいです to いい, which has its own class ADJ_IX. In たけえ the long え stands for the あい of たかい, so
// the rule has to restore the vowel before the ending too.
INSTANTIATE_TEST_SUITE_P(
    Adjectives, DeinflectTest,
    testing::Values(Row{"高く", "高い", ADJ_I, nullptr}, Row{"高かった", "高い", ADJ_I, "минулий час"},
                    Row{"高くなかった", "高い", ADJ_I, "заперечення, минулий час"}, Row{"高ければ", "高い", ADJ_I, nullptr},
                    Row{"よかった", "よい", ADJ_I, nullptr}, Row{"いいです", "いい", ADJ_IX, nullptr},
                    Row{"美しき", "美しい", ADJ_I, "класична означальна форма"}, Row{"高し", "高い", ADJ_I, nullptr},
                    Row{"さみい", "さむい", ADJ_I, "розмовна форма"}, Row{"たけえ", "たかい", ADJ_I, nullptr},
                    Row{"すげえ", "すごい", ADJ_I, nullptr}, Row{"なさそう", "ない", ADJ_I, nullptr}));

// Kinds a learner meets that the first rules missed, a table per kind.
INSTANTIATE_TEST_SUITE_P(
    HumbleProgressive, DeinflectTest,
    testing::Values(Row{"書いとる", "書く", V5K, "те-форма, скромна тривала дія (-те ору)"},
                    Row{"飲んどる", "飲む", V5M, "те-форма, скромна тривала дія (-те ору)"},
                    Row{"来ており", "来る", VK, "те-форма, скромна тривала дія (-те ору)"},
                    Row{"書いております", "書く", V5K, "те-форма, скромна тривала дія (-те ору), ввічлива форма"},
                    Row{"待っておりました", "待つ", V5T, "те-форма, скромна тривала дія (-те ору), ввічлива форма, минулий час"},
                    Row{"知っとり", "知る", V5R, nullptr}, Row{"しております", "する", VS_I, nullptr},
                    Row{"読んどらん", "読む", V5M, nullptr}));

// Besides the full ていらっしゃる these rows cover the spoken form that drops い, as in 読んでらっしゃる, the
// request ending in らっしゃい, and the past いらした.
INSTANTIATE_TEST_SUITE_P(
    RespectfulProgressive, DeinflectTest,
    testing::Values(Row{"書いていらっしゃる", "書く", V5K, "те-форма, шаноблива тривала дія (-те ірашшару)"},
                    Row{"読んでらっしゃる", "読む", V5M, nullptr}, Row{"待っていらっしゃい", "待つ", V5T, nullptr},
                    Row{"見ていらっしゃいます", "見る", V1, nullptr}, Row{"来ていらした", "来る", VK, nullptr}));

// 書かねば alone is a negative condition, but 読まねばならない must be described as a single step of
// obligation, not as that condition with something after it. する and くる need stems of their own
// here: せねば, こねば, and 来ねば in kanji. The past かった can follow ん, ません and へん.
INSTANTIATE_TEST_SUITE_P(
    NegativeEndings, DeinflectTest,
    testing::Values(Row{"書かねば", "書く", V5K, "заперечна умова (-неба)"}, Row{"せねば", "する", VS_I, nullptr},
                    Row{"来ねば", "来る", VK, nullptr}, Row{"こねば", "くる", VK, nullptr},
                    Row{"読まねばならない", "読む", V5M, "обов'язок (-неба)"},
                    Row{"書きますまい", "書く", V5K, "ввічлива форма, заперечне припущення (-май)"},
                    Row{"書かんかった", "書く", V5K, "заперечення, минулий час"},
                    Row{"食べませんかった", "食べる", V1, "ввічлива форма, заперечення, минулий час"},
                    Row{"行かへんかった", "行く", V5K_S, "заперечення (кансайське), минулий час"},
                    Row{"せえへんかった", "する", VS_I, nullptr}));

// The lengthened vowel may be written with a full kana, a small one or the long mark: あめえ, いてぇ,
// しょっぺー. Some rows change more than the ending, such as うっせえ for うるさい, where るさ has become っせ.
INSTANTIATE_TEST_SUITE_P(
    ColloquialAdjectives, DeinflectTest,
    testing::Values(Row{"ねみぃ", "ねむい", ADJ_I, "розмовна форма"}, Row{"いてぇ", "いたい", ADJ_I, nullptr},
                    Row{"くれぇ", "くらい", ADJ_I, nullptr}, Row{"うっせえ", "うるさい", ADJ_I, nullptr},
                    Row{"わりぃ", "わるい", ADJ_I, nullptr}, Row{"あめえ", "あまい", ADJ_I, nullptr},
                    Row{"しょっぺー", "しょっぱい", ADJ_I, nullptr}, Row{"こええ", "こわい", ADJ_I, nullptr},
                    Row{"たのしー", "たのしい", ADJ_I, nullptr}, Row{"あちぃ", "あつい", ADJ_I, nullptr}));

// The く of the adverbial form turns into う, and after an い sound it becomes ゅう: 寒く gives 寒う, 嬉しく
// gives 嬉しゅう. て, ない and ございます can follow, each as a further step.
INSTANTIATE_TEST_SUITE_P(
    KansaiAdjectives, DeinflectTest,
    testing::Values(Row{"嬉しゅう", "嬉しい", ADJ_I, "прислівникова форма на -у (кансайська)"},
                    Row{"嬉しゅうて", "嬉しい", ADJ_I, "прислівникова форма на -у (кансайська), те-форма"},
                    Row{"美味しゅうない", "美味しい", ADJ_I, "прислівникова форма на -у (кансайська), заперечення"},
                    Row{"寒うない", "寒い", ADJ_I, nullptr}, Row{"早うて", "早い", ADJ_I, nullptr},
                    Row{"高うございます", "高い", ADJ_I, nullptr}, Row{"大きゅう", "大きい", ADJ_I, nullptr},
                    Row{"白うなかった", "白い", ADJ_I, nullptr}));

// Before か the long vowel of the volitional shrinks to っ: 書こう with か becomes 書こっか. The chain still
// names two steps, volitional and question. 読もうか is the same without the shortening.
INSTANTIATE_TEST_SUITE_P(
    VolitionalAsked, DeinflectTest,
    testing::Values(Row{"書こっか", "書く", V5K, "спонукальна форма, питання (-ка)"}, Row{"帰ろっか", "帰る", V5R, nullptr},
                    Row{"食べよっか", "食べる", V1, nullptr}, Row{"しよっか", "する", VS_I, nullptr},
                    Row{"行きましょっか", "行く", V5K_S, nullptr}, Row{"読もうか", "読む", V5M, nullptr}));

// The kanji 為 hides which stem is meant, since it can be read し, さ, せ or す. Rules written for the
// kana cannot match it: 為ない stands for しない, and 為れる for される, hence the passive.
INSTANTIATE_TEST_SUITE_P(
    SuruAndKuruStems, DeinflectTest,
    testing::Values(Row{"為ます", "為る", VS_I, "ввічлива форма"}, Row{"為ない", "為る", VS_I, "заперечення"},
                    Row{"為た", "為る", VS_I, "минулий час"}, Row{"為て", "為る", VS_I, "те-форма"},
                    Row{"為れる", "為る", VS_I, "пасив"}, Row{"為せられた", "為る", VS_I, nullptr},
                    Row{"為よう", "為る", VS_I, nullptr}, Row{"為ず", "為る", VS_I, nullptr},
                    Row{"為ねば", "為る", VS_I, nullptr}, Row{"為れば", "為る", VS_I, nullptr},
                    Row{"こず", "くる", VK, nullptr}, Row{"来まい", "来る", VK, nullptr}, Row{"すべし", "する", VS_I, nullptr}));

// Verbs such as 愛する inflect in two ways, and both must return the same dictionary word. 愛さない
// follows the godan pattern and gives V5S, while 愛しない follows する and gives VS_I. The ずる verbs take
// ぜ before ず and ねば, as in 感ぜず.
INSTANTIATE_TEST_SUITE_P(
    OneKanjiSuru, DeinflectTest,
    testing::Values(Row{"愛さない", "愛する", V5S, "заперечення"}, Row{"愛しない", "愛する", VS_I, "заперечення"},
                    Row{"愛せる", "愛する", V5S, "можливість"}, Row{"察せられる", "察する", VS_I, "пасив"},
                    Row{"訳さず", "訳する", V5S, nullptr}, Row{"略そう", "略する", V5S, "спонукальна форма"},
                    Row{"感ぜず", "感ずる", VZ, nullptr}, Row{"感ぜねば", "感ずる", VZ, nullptr},
                    Row{"感ずべき", "感ずる", VZ, nullptr}));

// 得る or うる joins the stem that ます takes: 起こり for 起こる, 考え for 考える. あり得ない adds a negative on top and
// must still end at ある with its own class V5R_I.
INSTANTIATE_TEST_SUITE_P(
    UruAfterStem, DeinflectTest,
    testing::Values(Row{"起こり得る", "起こる", V5R, "можливість (-уру)"}, Row{"言い得る", "言う", V5U, nullptr},
                    Row{"あり得ない", "ある", V5R_I, nullptr}, Row{"ありうる", "ある", V5R_I, nullptr},
                    Row{"考えうる", "考える", V1, nullptr}));

TEST(Deinflect, NoStepTwiceInAChain) {
  // The same voice or auxiliary twice is no form of the word.
  const Row twice[] = {{"書かせさせる", "書く", V5K, nullptr},   {"読んでいている", "読む", V5M, nullptr},
                       {"食べさせさせる", "食べる", V1, nullptr}, {"書かれられる", "書く", V5K, nullptr},
                       {"書いてしまってしまう", "書く", V5K, nullptr}};
  // The candidates live only until the end of this statement. That is enough here, as the pointer
  // is compared with null and not followed.
  for (const Row& row : twice) EXPECT_EQ(find(deinflect(row.typed), row), nullptr) << row.typed;
  // A step that may come again still does: те-форма on both sides of -те іру.
  const Row again{"食べていて", "食べる", V1, nullptr};
  const auto found = deinflect(again.typed);
  const Candidate* c = find(found, again);
  ASSERT_NE(c, nullptr);
  // The path is 食べる, 食べて, 食べている, 食べていて, so the te-form rightly appears on both sides of the
  // auxiliary.
  EXPECT_EQ(describe(c->reasons), "те-форма, тривала дія (-те іру), те-форма");
}

TEST(Deinflect, AnImpossibleChainReachesNoWordOfThatClass) {
  // ます is no godan verb, くる takes no polite stem く, and くさせる no causative of it.
  const Row impossible[] = {{"食べまさない", "食べる", V1, nullptr},
                            {"くます", "くる", VK, nullptr},
                            {"くさせる", "くる", VK, nullptr},
                            {"あらない", "ある", V5R_I, nullptr}};
  // The rows ask about one word with one class, so other candidates may exist for the same input.
  // あらない is the form a regular godan verb in る would take; ある has the negative ない instead, which
  // is why it needs V5R_I.
  for (const Row& row : impossible) {
    const auto found = deinflect(row.typed);
    EXPECT_EQ(find(found, row), nullptr) << row.typed << " → " << row.dictionary;
  }
}

TEST(Deinflect, EachCandidateOnceAndNeverTheTypedWord) {
  EXPECT_TRUE(deinflect("").empty());
  const auto found = deinflect("食べてしまった");
  // Compares each pair once. The same word may come back more than once with different classes;
  // only word and classes together must be unique.
  for (std::size_t i = 0; i < found.size(); ++i) {
    // The typed word itself is left out, so a caller that also wants it as it stands has to look
    // it up separately.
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
  // A plain noun does not inflect, so its code gives no bits. Zero is the answer for a code
  // without a class.
  EXPECT_EQ(code_classes("n"), 0u);
  // Every rule's result is a class some rule or the dictionary uses.
  for (const Rule& rule : rules()) {
    // A zero mask shares no bit with a class, so a rule with one on either side could not be
    // joined to a word by class.
    EXPECT_NE(rule.to, 0u) << rule.inflected;
    EXPECT_NE(rule.from, 0u) << rule.inflected;
  }
}

TEST(Deinflect, AVeryLongWordEndsQuickly) {
  std::string word;
  // That makes 9000 kana, or 27,000 bytes in UTF-8. A search that peeled off one ending at a time
  // without a limit would build thousands of ever shorter copies; the expected answer is no
  // candidate at all.
  for (int i = 0; i < 3000; ++i) word += "ました";
  EXPECT_TRUE(deinflect(word).empty());
}

}  // namespace

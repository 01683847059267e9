// Searches against Debian's EDICT, when the package is installed.
#include "local_dictionary/local_dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Loads the installed dictionary once for the suite and keeps it in a static pointer the tests
// share. Without the file the pointer stays null and SetUp skips each test, so test bodies use
// dictionary without checking it.
class RealEdict : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::filesystem::exists(LocalDictionary::EDICT_PATH)) dictionary = LocalDictionary::load();
  }
  static void TearDownTestSuite() { dictionary.reset(); }
  void SetUp() override {
    if (!dictionary) GTEST_SKIP() << LocalDictionary::EDICT_PATH << " is not installed";
  }
  // Returns a copy, because the page it comes from is a temporary. at(0) throws when nothing was
  // found, which fails the test instead of reading past the list.
  static json first(std::string_view keyword) { return dictionary->api_page(keyword, 1)["data"].at(0); }
  static std::string headword(const json& entry) {
    const json& form = entry["japanese"][0];
    return form.contains("word") ? form["word"].get<std::string>() : form["reading"].get<std::string>();
  }
  static inline std::shared_ptr<const LocalDictionary> dictionary;
};

TEST_F(RealEdict, InuIsTheNounDog) {
  const json inu = first("犬");
  EXPECT_EQ(inu["japanese"][0], json({{"word", "犬"}, {"reading", "いぬ"}}));
  EXPECT_EQ(inu["senses"][0]["parts_of_speech"][0], "Noun");
  EXPECT_TRUE(inu["is_common"].get<bool>());
  // A lower bound shows that the bulk of the file was read, and leaves room for another edition of
  // the package.
  EXPECT_GT(dictionary->entry_count(), 150000u);
}

TEST_F(RealEdict, DictionaryFormsComeFirst) {
  for (const char* keyword : {"taberu", "たべました", "食べなかった", "食べる"})
    EXPECT_EQ(headword(first(keyword)), "食べる") << keyword;
  EXPECT_EQ(headword(first("行って")), "行く");
  EXPECT_EQ(headword(first("行く")), "行く");
  EXPECT_EQ(first("行く")["japanese"][1], json({{"word", "行く"}, {"reading", "ゆく"}}));
  EXPECT_EQ(headword(first("高くて")), "高い");
  EXPECT_EQ(headword(first("ねこ")), "猫");
}

TEST_F(RealEdict, DogFindsInuOnTheFirstPage) {
  bool found = false;
  const json page = dictionary->api_page("dog", 1);
  // Asks for presence on the page, not first place, so unlike the ranking test for the same word
  // below it does not skip on missing().
  for (const json& entry : page["data"]) found = found || headword(entry) == "犬";
  EXPECT_TRUE(found);
}

TEST_F(RealEdict, ASentenceIsSplitIntoItsWordsInOrder) {
  // missing() returns text when something that splitting depends on is not there; the text becomes
  // the reason for skipping.
  if (!dictionary->missing().empty()) GTEST_SKIP() << dictionary->missing();
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::vector<std::string> first_headwords;
  };
  const Case cases[] = {
      {"今日はいい天気ですね", {"今日", "は", "いい", "天気です", "ね"}, {"今日", "は"}},
      {"駅はどこですか", {"駅", "は", "どこです", "か"}, {"駅", "は"}},
      {"要対応", {"要", "対応"}, {"要", "対応"}},
      // One word with its auxiliaries: no row of words, the word first.
      {"お疲れ様でした", {}, {"お疲れさま"}},
  };
  for (const Case& c : cases) {
    const json page = dictionary->api_page(c.text, 1);
    EXPECT_EQ(page.value("_split", json::array()), json(c.words)) << c.text;
    for (std::size_t i = 0; i < c.first_headwords.size() && i < page["data"].size(); ++i)
      EXPECT_EQ(headword(page["data"][i]), c.first_headwords[i]) << c.text << " #" << i;
    // Each entry once, and the second page goes on from the first.
    std::set<std::string> slugs;
    for (int p = 1; p <= 2; ++p) {
      // The page gets a name because a temporary could be gone before a loop over its "data" runs.
      // The set lives across both pages, so insert reports false for a slug of page 1 that comes
      // back on page 2.
      const json later = dictionary->api_page(c.text, p);
      for (const json& entry : later["data"])
        EXPECT_TRUE(slugs.insert(entry["slug"].get<std::string>()).second) << c.text << " " << entry["slug"];
    }
  }
  // A headword stays a headword search, with no row of words.
  EXPECT_FALSE(dictionary->api_page("今日は", 1).contains("_split"));
  // The same three characters open the first sentence of the table, where they are two words;
  // typed alone they match an entry of their own.
  EXPECT_EQ(headword(first("今日は")), "今日は");
}

TEST_F(RealEdict, AuxiliariesAfterTheStemLeadToTheWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"静かな", "静か"}, {"静かだ", "静か"}, {"静かだった", "静か"}, {"綺麗でした", "綺麗"},
      {"元気です", "元気"}, {"元気じゃない", "元気"}, {"忘れないで", "忘れる"}, {"暑すぎる", "暑い"},
      {"食べている", "食べる"}, {"食べていた", "食べる"}, {"食べてしまう", "食べる"}, {"食べちゃう", "食べる"},
      {"歩きながら", "歩く"}, {"雨らしい", "雨"}, {"行けば", "行く"}, {"行ったら", "行く"},
      {"書かされる", "書く"}, {"遊んでいる", "遊ぶ"},
  };
  for (const auto& [typed, word] : cases) {
    const std::string found = headword(first(typed));
    // 綺麗 and 奇麗 are two spellings of one word, and either may head the entry. word is wrapped in
    // std::string because == between two char pointers would compare addresses.
    EXPECT_TRUE(found == word || (std::string(word) == "綺麗" && found == "奇麗")) << typed << " → " << found;
  }
}

TEST_F(RealEdict, HomophonesAndEnglishComeByHowCommonTheWordIs) {
  if (!dictionary->missing().empty()) GTEST_SKIP() << dictionary->missing();
  const std::pair<const char*, const char*> cases[] = {
      {"きょう", "今日"}, {"kyou", "今日"}, {"せんせい", "先生"}, {"みる", "見る"}, {"あめ", "雨"},
      {"dog", "犬"}, {"dogs", "犬"}, {"a dog", "犬"}, {"the dog", "犬"}, {"eat", "食べる"}, {"to eat", "食べる"},
      {"ate", "食べる"}, {"rain", "雨"}, {"cat", "猫"},
  };
  // The English keywords also cover articles, a plural, "to" and an irregular past: a dog, dogs,
  // to eat and ate must lead to the same words as dog and eat.
  for (const auto& [typed, word] : cases) EXPECT_EQ(headword(first(typed)), word) << typed;
  // A hyphen inside a word keeps it one word.
  EXPECT_THAT(headword(first("e-mail")), testing::AnyOf("メール", "電子メール", "Ｅメール"));
  // 人 would be the headword whichever reading came first, so the reading is checked here.
  EXPECT_EQ(first("人")["japanese"][0]["reading"], "ひと");
}

TEST_F(RealEdict, AnInflectedKeywordSaysHowItLedToTheWord) {
  // The form names the steps from the stem outwards: in 食べさせられなかった, させ is the causative, られ the
  // passive, なかっ the negation and た the past, which is the order of the four labels.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"たべました", "食べる", "ввічлива форма, минулий час"},
      {"食べなかった", "食べる", "заперечення, минулий час"},
      {"行って", "行く", "те-форма"},
      {"高かった", "高い", "минулий час"},
      {"食べさせられなかった", "食べる", "каузатив, пасив, заперечення, минулий час"},
  };
  for (const auto& [typed, word, form] : cases) {
    const json entry = first(typed);
    EXPECT_EQ(headword(entry), word) << typed;
    EXPECT_EQ(entry.value("_found_as", json()), json({{"keyword", typed}, {"form", form}})) << typed;
    // The note belongs to the entry the keyword was traced to, so the next one on the page must
    // not have it.
    EXPECT_FALSE(dictionary->api_page(typed, 1)["data"][1].contains("_found_as")) << typed;
  }
  EXPECT_FALSE(first("食べる").contains("_found_as"));
}

TEST_F(RealEdict, ASplitTextMatchesEachWordByItsPartOfSpeech) {
  if (!dictionary->missing().empty()) GTEST_SKIP() << dictionary->missing();
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::vector<std::string> first_headwords;  // one for each word, in order
  };
  // Particles are EDICT's particles, never 十 or 二; auxiliaries and て join their verb, which
  // leads to its dictionary form (never 誰 for た, マス for まし).
  const Case cases[] = {
      {"友達と映画を見た", {"友達", "と", "映画", "を", "見た"}, {"友達", "と", "映画", "を", "見る"}},
      {"東京に住んでいます", {"東京", "に", "住んでいます"}, {"東京", "に", "住む"}},
      {"本を読んで寝ました", {"本", "を", "読んで", "寝ました"}, {"本", "を", "読む", "寝る"}},
      {"駅で待っていました", {"駅", "で", "待っていました"}, {"駅", "で", "待つ"}},
      // A suffix is EDICT's suffix, never 三 for さん.
      {"先生さんと話した", {"先生", "さん", "と", "話した"}, {"先生", "さん", "と", "話す"}},
  };
  for (const Case& c : cases) {
    const json page = dictionary->api_page(c.text, 1);
    EXPECT_EQ(page.value("_split", json::array()), json(c.words)) << c.text;
    // Stops the test if entries are lacking, since indexing a const json array past its end is
    // undefined. It also demands at least one entry for each word of the text.
    ASSERT_GE(page["data"].size(), c.first_headwords.size()) << c.text;
    for (std::size_t i = 0; i < c.first_headwords.size(); ++i)
      EXPECT_EQ(headword(page["data"][i]), c.first_headwords[i]) << c.text << " #" << i;
  }
}

TEST_F(RealEdict, EachInflectedWordOfATextSaysHowItWasFound) {
  if (!dictionary->missing().empty()) GTEST_SKIP() << dictionary->missing();
  const json page = dictionary->api_page("昨日ケーキを食べました", 1);
  ASSERT_FALSE(page.value("_split", json::array()).empty());
  // Stays null unless 食べる is on the page, and null fails the comparison below. The entry is sought
  // by headword because this test does not fix the verb's place in the split.
  json found_as;
  for (const json& entry : page["data"])
    if (headword(entry) == "食べる") found_as = entry.value("_found_as", json());
  EXPECT_EQ(found_as, json({{"keyword", "食べました"}, {"form", "ввічлива форма, минулий час"}}));
  // Every inflected word of the text, and none that is written as its dictionary form.
  const json two = dictionary->api_page("本を読んで寝ました", 1);
  // The leading entries follow the words of the text: 本 is 0, を 1, 読んで 2 and 寝ました 3.
  EXPECT_EQ(two["data"][2].value("_found_as", json()), json({{"keyword", "読んで"}, {"form", "те-форма"}}));
  EXPECT_EQ(two["data"][3].value("_found_as", json())["keyword"], "寝ました");
  EXPECT_FALSE(two["data"][0].contains("_found_as"));
}

TEST_F(RealEdict, PunctuationIsNoWordOfAText) {
  if (!dictionary->missing().empty()) GTEST_SKIP() << dictionary->missing();
  const json page = dictionary->api_page("今日は、いい天気です。", 1);
  EXPECT_EQ(page.value("_split", json::array()), json({"今日", "は", "、", "いい", "天気です", "。"}));
  // _split keeps the marks as pieces but they bring no entries, so the two lists run apart: いい is
  // piece 3 and entry 2, counted from 0. 天気です leads to 天気.
  const std::vector<std::string> first_headwords = {"今日", "は", "いい", "天気"};
  ASSERT_GE(page["data"].size(), first_headwords.size());
  for (std::size_t i = 0; i < first_headwords.size(); ++i)
    EXPECT_EQ(headword(page["data"][i]), first_headwords[i]) << i;
  // One word with its full stop is that word, with how it was found.
  const json lone = dictionary->api_page("食べました。", 1);
  EXPECT_FALSE(lone.contains("_split"));
  ASSERT_FALSE(lone["data"].empty());
  EXPECT_EQ(headword(lone["data"][0]), "食べる");
  EXPECT_EQ(lone["data"][0].value("_found_as", json())["form"], "ввічлива форма, минулий час");
}

TEST_F(RealEdict, FormsOfCommonVerbsComeBeforeRareHomophones) {
  if (!dictionary->missing().empty()) GTEST_SKIP() << dictionary->missing();
  EXPECT_EQ(headword(first("する")), "為る");
  // A common word of exactly that reading may come first; 為る is on the first page.
  for (const char* typed : {"した", "して", "しない", "しよう", "させる", "される"}) {
    bool found = false;
    const json page = dictionary->api_page(typed, 1);
    for (const json& entry : page["data"]) found = found || headword(entry) == "為る";
    EXPECT_TRUE(found) << typed;
  }
  // Found by hand: nothing, unrelated words or nouns before.
  const std::pair<const char*, const char*> cases[] = {
      {"作れる", "作る"}, {"食べりゃ", "食べる"}, {"買わす", "買う"}, {"美しき", "美しい"}, {"恋うた", "恋う"},
      {"さみい", "寒い"}, {"たけえ", "高い"}, {"わかんねえ", "分かる"}, {"行きやがる", "行く"},
      {"読みになります", "読む"}, {"仰いました", "仰る"}, {"される", "為る"},
  };
  // される stands in both lists: the loop above asks for it on the page, this one in first place.
  for (const auto& [typed, word] : cases) EXPECT_EQ(headword(first(typed)), word) << typed;
}

TEST_F(RealEdict, FormsNoGrammarAllowsLeadToNoWord) {
  // くます may be the short causative of 汲む, never a form of 来る.
  for (const auto& [typed, word] : {std::pair{"食べまさない", "食べる"}, {"くます", "来る"}, {"くさせる", "来る"}}) {
    const json page = dictionary->api_page(typed, 1);
    // Checks the whole page, not just its first entry; a page with no entries passes too.
    for (const json& entry : page["data"]) EXPECT_NE(headword(entry), word) << typed;
  }
}

TEST_F(RealEdict, CompletionsStartWithTheTypedText) {
  const auto words = dictionary->completions("たべ");
  // front() on an empty vector is undefined, so the test ends here when nothing is completed.
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), "食べる");
  EXPECT_LE(words.size(), LocalDictionary::COMPLETIONS);
}

}  // namespace

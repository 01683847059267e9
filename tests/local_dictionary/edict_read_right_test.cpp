// Lines of Debian's EDICT that a reader easily gets wrong, copied byte for byte.
#include "local_dictionary/local_dictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// Looks words up in a small fixture of EDICT lines and compares the JSON of the result page with
// the glosses, tags, common marks and headwords expected. The fixture is loaded once, on first
// use, and shared by the tests, which only read it. Most checks go through first(), which takes
// the top entry of page 1; all_definitions() and all_tags() then give one array per sense, so the
// same position in both speaks of the same sense.
const LocalDictionary& read_right() {
  static const auto dictionary = LocalDictionary::load(std::string(VELMORI_FIXTURES_DIR) + "/edict_read_right.euc-jp");
  return *dictionary;
}

// An empty page gives a null json, so a test can stop at is_object() before it indexes into the
// senses.
json first(std::string_view keyword) {
  const json page = read_right().api_page(keyword, 1);
  return page["data"].empty() ? json() : page["data"][0];
}

json all_definitions(const json& entry) {
  json out = json::array();
  for (const json& sense : entry["senses"]) out.push_back(sense["english_definitions"]);
  return out;
}

json all_tags(const json& entry) {
  json out = json::array();
  for (const json& sense : entry["senses"]) out.push_back(sense["tags"]);
  return out;
}

TEST(EdictReadRight, ALaterGlossThatStartsWithACodeWordKeepsIt) {
  struct Case {
    const char* keyword;
    json definitions;
    json tags;
  };
  const Case cases[] = {
      {"ダメ男", json::array({json::array({"no-good man", "(male) loser"})}), json::array({json::array({"Colloquialism"})})},
      {"逆玉", json::array({json::array({"man who marries a wealthy or upwardly-mobile woman", "(male) gold digger"})}),
       json::array({json::array()})},
      {"種苗", {{"seeds and seedlings"}, {"eggs and hatchlings", "(fish) eggs and fry"}}, {json::array(), json::array()}},
      // One sense: a list of one element spelled out, as a braced one would be read as a copy by some compilers.
      {"着色剤", {{"pigment", "coloring agent", "(food) coloring", "stain"}}, json::array({json::array()})},
      {"郎君",
       {{"young man", "boy", "son (of one's master, employer, etc.)"}, {"husband", "(male) lover", "dear", "darling"}},
       {{"Honorific or respectful (sonkeigo) language", "Obsolete term"}, {"Obsolete term"}}},
  };
  for (const Case& c : cases) {
    const json entry = first(c.keyword);
    ASSERT_TRUE(entry.is_object()) << c.keyword;
    EXPECT_EQ(all_definitions(entry), c.definitions) << c.keyword;
    // The tags show that the bracketed word was not also read as a code: "(male) loser" leaves ダメ男
    // with Colloquialism alone.
    EXPECT_EQ(all_tags(entry), c.tags) << c.keyword;
  }
  const json page = read_right().api_page("ホール", 1);
  ASSERT_EQ(page["data"].size(), 3u);
  json hole;
  // Picked by its first gloss, so the order of the three entries does not matter.
  for (const json& entry : page["data"])
    if (entry["senses"][0]["english_definitions"][0] == "hole") hole = entry;
  EXPECT_EQ(all_definitions(hole), json({{"hole"}, {"hole (in golf)", "(golf) cup"}, {"(electron) hole"}}));
  EXPECT_EQ(all_tags(hole), json({json::array(), {"Sports"}, json::array()}));
}

TEST(EdictReadRight, PhosphorusIsNotTheCommonMark) {
  for (const char* keyword : {"フォスフォラス", "燐"}) {
    const json entry = first(keyword);
    ASSERT_TRUE(entry.is_object()) << keyword;
    EXPECT_FALSE(entry["is_common"].get<bool>()) << keyword;
    // Here (P) is part of the gloss and must stay in its text.
    EXPECT_EQ(entry["senses"][0]["english_definitions"][0], "phosphorus (P)") << keyword;
  }
  // Without these two, a reader that marked no word common would pass.
  EXPECT_TRUE(first("Ｔシャツ")["is_common"].get<bool>());
  EXPECT_TRUE(first("犬")["is_common"].get<bool>());
}

TEST(EdictReadRight, AKatakanaLineJoinsItsKanjiEntry) {
  const json page = read_right().api_page("いぬ", 1);
  ASSERT_EQ(page["data"].size(), 1u);
  const json& inu = page["data"][0];
  // Braced pairs that start with a string become a json object, so the second form is an object
  // with a reading and no word.
  EXPECT_EQ(inu["japanese"], json({{{"word", "犬"}, {"reading", "いぬ"}}, {{"reading", "イヌ"}}}));
  EXPECT_EQ(inu["senses"].size(), 4u);
  EXPECT_EQ(first("イヌ")["slug"], "犬");
  // Same kana, other glosses: リン the ring stays apart; リン the element joins 燐.
  EXPECT_EQ(read_right().api_page("リン", 1)["data"].size(), 2u);
}

}  // namespace

/*
 * Checks how names join the results of a word search. A LocalSource over a small made dictionary
 * is given a NameSource over the excerpt, and fetch_pages then returns words and names in one
 * list, told apart by "#name" in the slug. The tests cover names after the last portion of words,
 * proper nouns within a split text, and whole names that must not be split. The last two replace
 * the ready source with one held back by a gate and one whose file does not exist.
 */
#include "names/name_source.h"

#include "local_dictionary/local_source.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

const std::string EXCERPT = std::string(VELMORI_FIXTURES_DIR) + "/enamdict_excerpt.euc-jp";

// Twenty-five words read はな, as the name 花 is, and a few that a sentence needs.
std::string words_edict() {
  std::string text = "猫 [ねこ] /(n) cat/(P)/\n好き [すき] /(adj-na,n) liking/(P)/\n駅 [えき] /(n) station/(P)/\n";
  // The number makes each written form different while the reading stays はな, so one keyword
  // matches all 25 and fills more than one portion.
  for (int n = 1; n <= 25; ++n) text += "ハナ" + std::to_string(n) + " [はな] /(n) test word " + std::to_string(n) + "/\n";
  return encode_as(text, "EUC-JP");
}

class NamesAfterWords : public testing::Test {
 protected:
  NamesAfterWords()
      : words([] { return LocalDictionary::from_bytes(words_edict()); }, "words"),
        names(std::make_shared<NameSource>(EXCERPT)) {
    // Waiting here means that the tests of this fixture start with the names loaded and do not
    // depend on timing.
    names->wait_ready();
    words.set_names(names);
  }

  // Each entry of a portion as "written" for words and "written#name" for names.
  std::vector<std::string> portion(const std::string& keyword, int page = 1) {
    const FetchResult result = words.fetch_pages(keyword, page);
    std::vector<std::string> out;
    for (const auto& entry : result.entries) out.push_back(entry["slug"].get<std::string>());
    return out;
  }

  LocalSource words;
  std::shared_ptr<NameSource> names;
};

TEST_F(NamesAfterWords, NamesOnTheFirstPortionWhenNoWordMatches) {
  EXPECT_EQ(portion("渋谷"), (std::vector<std::string>{"渋谷#name"}));
  EXPECT_EQ(portion("田中"), (std::vector<std::string>{"田中#name", "田中#name", "田中#name"}));
  // 吉田 is neither among the made words nor in the excerpt, so the portion stays empty.
  EXPECT_TRUE(portion("吉田").empty());
}

TEST_F(NamesAfterWords, NamesOnlyAfterTheWordsLastPortion) {
  const auto first = portion("はな", 1);
  ASSERT_EQ(first.size(), 20u);
  for (const auto& slug : first) EXPECT_EQ(slug.find("#name"), std::string::npos) << slug;
  const auto second = portion("はな", 2);
  // A portion holds 20 words, so the second has the remaining 5 of the 25, and the one name read
  // はな makes 6.
  ASSERT_EQ(second.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(second[i].find("#name"), std::string::npos) << "words first";
  EXPECT_EQ(second.back(), "花#name");
}

TEST_F(NamesAfterWords, AProperNounOfASplitTextThatNoWordNamesIsAName) {
  const FetchResult result = words.fetch_pages("田中さんは猫が好きです", 1);
  ASSERT_FALSE(result.split.empty()) << "needs MeCab's dictionary";
  std::vector<std::string> slugs;
  for (const auto& entry : result.entries) slugs.push_back(entry["slug"].get<std::string>());
  ASSERT_GE(slugs.size(), 3u);
  EXPECT_EQ(slugs[0], "田中#name") << "in the text's order";
  // Three names are written 田中, so the reading shows which of them was chosen for the text.
  EXPECT_EQ(result.entries[0]["japanese"][0]["reading"], "たなか") << "read as MeCab reads it";
  EXPECT_EQ(slugs[1], "猫");
  EXPECT_EQ(slugs[2], "好き");
}

TEST_F(NamesAfterWords, ATextThatIsANameAsAWholeStaysWholeWithTheNameFirst) {
  for (const std::string keyword : {"新宿駅", "任天堂"}) {
    const FetchResult result = words.fetch_pages(keyword, 1);
    EXPECT_TRUE(result.split.empty()) << keyword;
    ASSERT_FALSE(result.entries.empty()) << keyword;
    EXPECT_EQ(result.entries[0]["slug"], keyword + "#name");
    // The name may be found both as the whole keyword and by the usual search, yet it must be
    // listed once, at the front.
    for (std::size_t i = 1; i < result.entries.size(); ++i)
      EXPECT_NE(result.entries[i]["slug"], keyword + "#name") << keyword << ": the name once";
  }
  // In a text, the proper noun and the noun after it that make the name are one word.
  const FetchResult result = words.fetch_pages("新宿駅は猫が好き", 1);
  ASSERT_FALSE(result.split.empty()) << "needs MeCab's dictionary";
  // The split has to list the joined name as one word, not 新宿 and 駅 apart.
  EXPECT_EQ(result.split.front(), "新宿駅");
  ASSERT_GE(result.entries.size(), 3u);
  EXPECT_EQ(result.entries[0]["slug"], "新宿駅#name");
  EXPECT_EQ(result.entries[1]["slug"], "猫");
}

// A portion that shows no names never waits for them; one that would show names (a keyword
// no word matches, a last portion) waits for their load, and finds them. It showed the words
// alone, and a name typed early was not found.
TEST(NamesWhileLoading, APortionThatShowsNamesWaitsForThem) {
  std::promise<void> release;
  auto names = std::make_shared<NameSource>(
      [gate = release.get_future().share()] {
        // Holds the loader until the test releases it, so the order of events below does not
        // depend on how fast the file loads.
        gate.wait();
        return NameDictionary::load(EXCERPT);
      },
      "names");
  LocalSource words([] { return LocalDictionary::from_bytes(words_edict()); }, "words");
  words.set_names(names);
  // Runs on this thread before the release, so a wait for the names here would hang the test. With
  // 25 matches, this portion is not the last one.
  EXPECT_EQ(words.fetch_pages("はな", 1).entries.size(), 20u) << "no names on it: not held";
  EXPECT_TRUE(names->loading());
  // Both searches need threads of their own, because they may wait for the names and this thread
  // has to go on to release them.
  auto shibuya = std::async(std::launch::async, [&] { return words.fetch_pages("渋谷", 1); });
  auto neko = std::async(std::launch::async, [&] { return words.fetch_pages("猫", 1); });
  release.set_value();
  EXPECT_EQ(shibuya.get().entries.size(), 1u);
  // 猫 fits in one portion, which is therefore also the last and waits too; no name is added to it.
  EXPECT_EQ(neko.get().entries.size(), 1u);
  EXPECT_FALSE(names->loading());
}

TEST(NamesMissing, WordsAsTodayAndTheReasonOnce) {
  TempDir dir;
  NameSource names(dir.file("enamdict"));
  EXPECT_EQ(names.wait_ready(), nullptr);
  // The reason has to mention the file, so that a reader can tell what was not found.
  EXPECT_NE(names.missing().find("enamdict"), std::string::npos) << names.missing();
  EXPECT_TRUE(names.names("田中", 20).empty());
  LocalSource words([] { return LocalDictionary::from_bytes(words_edict()); }, "words");
  words.set_names(std::make_shared<NameSource>(dir.file("enamdict")));
  // With no names to load, waiting must still end, and the words are answered as usual.
  EXPECT_EQ(words.fetch_pages("猫", 1).entries.size(), 1u);
  EXPECT_TRUE(words.fetch_pages("渋谷", 1).entries.empty());
}

}  // namespace

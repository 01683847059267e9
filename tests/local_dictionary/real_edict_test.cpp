// Searches against Debian's EDICT, when the package is installed.
#include "local_dictionary/local_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using nlohmann::json;

class RealEdict : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::filesystem::exists(LocalDictionary::EDICT_PATH)) dictionary = LocalDictionary::load();
  }
  static void TearDownTestSuite() { dictionary.reset(); }
  void SetUp() override {
    if (!dictionary) GTEST_SKIP() << LocalDictionary::EDICT_PATH << " is not installed";
  }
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
  for (const json& entry : page["data"]) found = found || headword(entry) == "犬";
  EXPECT_TRUE(found);
}

TEST_F(RealEdict, CompletionsStartWithTheTypedText) {
  const auto words = dictionary->completions("たべ");
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), "食べる");
  EXPECT_LE(words.size(), LocalDictionary::COMPLETIONS);
}

}  // namespace

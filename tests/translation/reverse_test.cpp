// Ukrainian keywords to English: through the engines and the cache, kept apart from the
// glosses' Ukrainian, and offline from the glosses' Ukrainian already cached.
#include "translation_support.h"

#include <gtest/gtest.h>

namespace {

class ReverseTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string cache = dir.file("cache.json");
};

TEST_F(ReverseTest, AKeywordIsTranslatedOnceAndKeptApartFromTheGlosses) {
  // The first call is the keyword's, the second the gloss's: the engine answers each.
  int call = 0;
  // The counter is captured by reference, so the answer depends on the order of requests: "dog"
  // for call 0, "uk:собака" for call 1. A request that should have come from the cache would use
  // up an answer and show in t.calls.
  ScriptedTranslator t("", "", "free", cache, [&call](const std::string&, const std::vector<std::string>& batch) {
    return std::vector<std::string>{call++ == 0 ? "dog" : "uk:" + batch.front()};
  });
  EXPECT_EQ(t.to_english("собака"), "dog");
  EXPECT_EQ(t.last_engine, "free");
  EXPECT_EQ(t.to_english("собака"), "dog");
  EXPECT_EQ(t.last_engine, "cache");
  ASSERT_EQ(t.calls.size(), 1u);
  // The keyword's English answers no gloss, and a gloss's Ukrainian no keyword.
  EXPECT_EQ(t.cached_translation("собака"), nullptr);
  // The text is the same as the keyword, yet it goes to the engine and raises the calls from 1 to
  // 2.
  EXPECT_EQ(t.translate_many({"собака"}).at("собака"), "uk:собака");
  EXPECT_EQ(t.calls.size(), 2u);
  // The cache now holds both directions for the same word. Were the keyword's entry kept as an
  // ordinary gloss, "собака" would be found here as the source of "dog".
  EXPECT_TRUE(t.cached_english("dog").empty());

  // Kept in the file for the next start.
  ScriptedTranslator again("", "", "free", cache, [](const std::string&, const std::vector<std::string>&) -> std::vector<std::string> {
    // A request would end in this exception, so the answer below can come only from what the first
    // instance saved.
    throw TranslationError("offline");
  });
  EXPECT_EQ(again.to_english("собака"), "dog");
  EXPECT_TRUE(again.calls.empty());
}

TEST_F(ReverseTest, NoEngineAnsweringThrowsWithTheirMessages) {
  ScriptedTranslator t("", "", "free", cache, [](const std::string&, const std::vector<std::string>&) -> std::vector<std::string> {
    throw TranslationError("Google翻訳に接続できません");
  });
  try {
    t.to_english("банк");
    FAIL() << "no exception";
  } catch (const TranslationError& e) {
    EXPECT_NE(std::string(e.what()).find("接続できません"), std::string::npos);
  }
  // An answer of blanks counts as no translation. The engine itself does not fail here, but
  // to_english still throws.
  ScriptedTranslator empty("", "", "free", dir.file("other.json"),
                           [](const std::string&, const std::vector<std::string>&) { return std::vector<std::string>{" "}; });
  EXPECT_THROW(empty.to_english("банк"), TranslationError);
}

TEST_F(ReverseTest, OfflineTheCachedUkrainianOfTheGlossesAnswers) {
  ScriptedTranslator t("", "", "free", cache, [](const std::string&, const std::vector<std::string>& batch) {
    std::vector<std::string> out;
    for (const auto& text : batch) {
      if (text == "dog") out.push_back("Собака");
      else if (text == "dog (Canis familiaris)") out.push_back("собака");
      else if (text == "hound") out.push_back("гончак; собака");
      else if (text == "bank") out.push_back("банк");
      else if (text == "doghouse") out.push_back("собача будка");
      else out.push_back("uk:" + text);
    }
    return out;
  });
  t.translate_many({"dog (Canis familiaris)", "hound", "dog", "bank", "doghouse"});
  // The result does not follow the order of sending: "dog" went third and comes first. "hound"
  // matches through the second of its alternatives, split at the semicolon, and stands last.
  // Capitals and outer spaces do not matter, in Cyrillic too. Only a whole alternative matches, so
  // "соба" finds neither "собака" nor "собача будка", and an empty keyword finds nothing.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"собака", {"dog", "dog (Canis familiaris)", "hound"}},
      {" СОБАКА ", {"dog", "dog (Canis familiaris)", "hound"}},
      {"банк", {"bank"}},
      {"соба", {}},
      {"", {}},
  };
  for (const auto& [keyword, english] : cases) EXPECT_EQ(t.cached_english(keyword), english) << keyword;
  // The limit cuts the ordered list, so of the three matches the first one stays.
  EXPECT_EQ(t.cached_english("собака", 1), std::vector<std::string>{"dog"});
}

}  // namespace

/*
 * Checks the word costs read from dictionaries that tiny_dictionary writes to a per-process
 * folder. SetUp lays down the matrix and the unknown words, and a test then adds its own sys.dic
 * before calling WordCosts::read. Small sound dictionaries must answer present and absent words
 * alike, while one damaged token must leave the result empty with an error.
 */
#include "morphology/word_costs.h"

#include "tiny_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tiny_dictionary::Word;

class WordCostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("word_costs_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The matrix has side 2, so the connection ids 0 and 1 are valid and 2 is the first one
    // outside.
    tiny_dictionary::write(dir / "matrix.bin", tiny_dictionary::matrix(2));
    tiny_dictionary::write(dir / "unk.dic", tiny_dictionary::dic({{"名詞,一般,*,*,*,*,*"}}, 2, 2));
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

const Word DOG{"名詞,一般,*,*,*,*,犬,イヌ,イヌ", 4000};
const Word CAT{"名詞,一般,*,*,*,*,猫,ネコ,ネコ", 5000};
const Word EAT{"動詞,自立,*,*,一段,基本形,食べる,タベル,タベル", 6000};
const Word NAME{"名詞,固有名詞,人名,名,*,*,太郎,タロウ,タロー", 3000};

// A dictionary of a few words once filled its one-slot table, and looking up any other word
// probed it for ever.
TEST_F(WordCostsTest, TinyDictionariesAnswerEveryLookup) {
  const std::vector<std::vector<Word>> dictionaries = {{}, {DOG}, {DOG, CAT}, {DOG, CAT, EAT}, {DOG, CAT, EAT, NAME}};
  for (const auto& words : dictionaries) {
    SCOPED_TRACE(words.size());
    tiny_dictionary::write(dir / "sys.dic", tiny_dictionary::dic(words));
    std::string error;
    const auto costs = morphology::WordCosts::read(dir.string(), &error);
    EXPECT_EQ(costs.cost("鳥", "とり"), std::nullopt);
    EXPECT_EQ(costs.cost("", ""), std::nullopt);
    if (!words.empty()) {
      EXPECT_EQ(costs.cost("犬", "いぬ"), 4000);
    }
    if (words.size() >= 3) {
      // EAT is stored with 6000, so the verb comes back 1000 lower, while the noun 犬 keeps its
      // stored 4000.
      EXPECT_EQ(costs.cost("食べる", "たべる"), 5000);  // a verb counts as more common
    }
    EXPECT_EQ(costs.cost("太郎", "たろう"), std::nullopt);                  // names are left out
  }
}

TEST_F(WordCostsTest, DamagedDictionaryGivesNoCosts) {
  struct Case {
    const char* name;
    Word word;
  };
  const Case cases[] = {
      {"left id outside the matrix", {DOG.feature, 4000, 2, 0}},
      {"right id outside the matrix", {DOG.feature, 4000, 0, 7}},
      {"feature outside the file", {DOG.feature, 4000, 0, 0, 1u << 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sound CAT comes first and the damaged word second, so a check of the first token alone
    // would not be enough.
    tiny_dictionary::write(dir / "sys.dic", tiny_dictionary::dic({CAT, c.word}));
    std::string error;
    const auto costs = morphology::WordCosts::read(dir.string(), &error);
    EXPECT_TRUE(costs.empty());
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  }
}

}  // namespace

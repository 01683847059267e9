// The generated table (bench/generated_words.tsv through bench/conjugator.cpp) against Debian's
// EDICT, when installed: the share of forms that lead back to their word, and no empty page.
#include "generated_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace {

// Pins hand-picked forms together with the chain of steps that makes them, then scores a whole
// word list against the installed dictionary. The first test needs no dictionary; the second is
// skipped without one. The score is grouped by those same chains, and misses and weak chains are
// printed before the limits are checked, so a failing run shows where ground was lost.
TEST(Conjugator, GivesTheFormsOfEachClassAndNoStepTwice) {
  // The first form with this text decides: if its chain differs the answer is false, even if a
  // later form has the right one.
  auto has = [](const std::string& word, const std::string& code, const std::string& text, const std::string& chain) {
    for (const auto& f : conjugator::conjugate(word, code))
      if (f.text == text) return f.chain == chain;
    return false;
  };
  EXPECT_TRUE(has("書く", "v5k", "書かされた", "short causative+passive+past"));
  EXPECT_TRUE(has("行く", "v5k-s", "行って", "te"));
  EXPECT_TRUE(has("問う", "v5u-s", "問うた", "past"));
  EXPECT_TRUE(has("くる", "vk", "こさせられる", "causative+passive"));
  EXPECT_TRUE(has("為る", "vs-i", "為ない", "negative"));
  EXPECT_TRUE(has("愛する", "vs-s", "愛さない", "godan-like negative"));
  EXPECT_TRUE(has("感ずる", "vz", "感ぜねば", "neba"));
  EXPECT_TRUE(has("嬉しい", "adj-i", "嬉しゅうて", "Kansai adverbial+te"));
  EXPECT_TRUE(has("さむい", "adj-i", "さみい", "colloquial"));
  EXPECT_TRUE(has("いらっしゃる", "v5aru", "いらっしゃい", "imperative"));
  // A class that does not fit the word's ending, or one that does not conjugate, gives no forms.
  EXPECT_TRUE(conjugator::conjugate("書く", "v1").empty());
  EXPECT_TRUE(conjugator::conjugate("勉強", "n").empty());
  // 書かせさせる would take the causative twice, 書いていている the ている step twice.
  for (const auto& f : conjugator::conjugate("書く", "v5k")) {
    EXPECT_NE(f.text, "書かせさせる");
    EXPECT_NE(f.text, "書いていている");
  }
}

TEST(GeneratedTable, LeadsBackToItsWord) {
  if (!std::filesystem::exists(LocalDictionary::EDICT_PATH))
    GTEST_SKIP() << LocalDictionary::EDICT_PATH << " is not installed";
  // A list cut short could meet the limits below while testing little.
  const auto words = conjugator::load_words(VELMORI_BENCH_DIR "/generated_words.tsv");
  ASSERT_GE(words.size(), 200u);
  const auto dictionary = LocalDictionary::load();
  const auto r = generated::score(*dictionary, words);
  for (const auto& miss : r.misses) std::cout << "miss\t" << miss << "\n";
  for (const auto& [chain, s] : r.by_chain)
    if (s.first < s.total)
      std::cout << chain << ": " << s.first << "/" << s.total << " (" << s.percent(s.first) << "% first, "
                << s.percent(s.near_first) << "% near)\n";
  std::cout << "all: " << r.all.first << "/" << r.all.total << " (" << r.all.percent(r.all.first) << "% first, "
            << r.all.variant << " of them the variant, " << r.all.homograph << " another word of the same form; " << r.all.percent(r.all.near_first) << "% near), empty "
            << r.all.empty << "\n";
  EXPECT_EQ(r.all.empty, 0);
  // Measured; a change that loses ground fails here.
  EXPECT_GE(r.all.percent(r.all.first), 99.0);
  EXPECT_GE(r.all.percent(r.all.near_first), 99.85);
}

}  // namespace

// The judgement set against Debian's EDICT, when the package is installed: the share of
// queries whose expected word comes first, by kind, must not fall below the floors measured.
#include "judgement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace {

// Measured on the set; a change that loses ground fails here.
const std::map<std::string, double> FLOORS = {
    {"kanji", 100}, {"kana", 95}, {"romaji", 97}, {"inflected", 97},
    {"english", 82}, {"phrase", 100}, {"sentence", 100}, {"width", 100},
};

TEST(JudgementSet, ScoresAtLeastTheFloors) {
  if (!std::filesystem::exists(LocalDictionary::EDICT_PATH))
    GTEST_SKIP() << LocalDictionary::EDICT_PATH << " is not installed";
  const auto queries = judgement::load(VELMORI_BENCH_DIR "/judgement_set.tsv");
  ASSERT_GE(queries.size(), 200u);
  const auto dictionary = LocalDictionary::load();
  const auto result = judgement::score(*dictionary, queries);
  for (const auto& miss : result.misses) std::cout << "miss\t" << miss << "\n";
  for (const auto& [kind, s] : result.by_kind) {
    std::cout << kind << ": " << s.right << "/" << s.total << " (" << s.percent() << "%)\n";
    ASSERT_TRUE(FLOORS.contains(kind)) << kind;
    EXPECT_GE(s.percent(), FLOORS.at(kind)) << kind;
  }
  std::cout << "all: " << result.all.right << "/" << result.all.total << " (" << result.all.percent() << "%)\n";
}

}  // namespace

// The judgement set against Debian's EDICT, when the package is installed: the share of
// queries whose expected word comes first, by kind, must not fall below the floors measured.
#include "judgement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace {

// Measured on the set; a change that loses ground fails here.
const std::map<std::string, double> FLOORS = {
    {"kanji", 100}, {"kana", 100}, {"romaji", 97}, {"inflected", 97},
    {"english", 84}, {"english_phrase", 78}, {"phrase", 100}, {"sentence", 100}, {"width", 100},
    {"tag", 89}, {"wildcard", 80},
};

// Loads the dictionary, scores the set and holds each kind of query to its own floor, so that a
// gain in one kind cannot hide a loss in another.
TEST(JudgementSet, ScoresAtLeastTheFloors) {
  // The check comes before load(), which throws when the file cannot be read; without the package
  // the test is skipped, not failed.
  if (!std::filesystem::exists(LocalDictionary::EDICT_PATH))
    GTEST_SKIP() << LocalDictionary::EDICT_PATH << " is not installed";
  const auto queries = judgement::load(VELMORI_BENCH_DIR "/judgement_set.tsv");
  // A set cut short or read only in part ends the test here, before the dictionary is loaded, so
  // it cannot pass on the few queries left.
  ASSERT_GE(queries.size(), 200u);
  const auto dictionary = LocalDictionary::load();
  const auto result = judgement::score(*dictionary, queries);
  for (const auto& miss : result.misses) std::cout << "miss\t" << miss << "\n";
  for (const auto& [kind, s] : result.by_kind) {
    std::cout << kind << ": " << s.right << "/" << s.total << " (" << s.percent() << "%)\n";
    // A kind with no floor ends the test with its name. This must come before at(), which throws
    // for an unknown key, so a new kind in the set needs a row in FLOORS.
    ASSERT_TRUE(FLOORS.contains(kind)) << kind;
    // EXPECT lets the loop go on, so one run can show several kinds below their floors; a share
    // equal to the floor passes.
    EXPECT_GE(s.percent(), FLOORS.at(kind)) << kind;
  }
  std::cout << "all: " << result.all.right << "/" << result.all.total << " (" << result.all.percent() << "%)\n";
}

// The team's table of inflected forms (bench/inflection_set.tsv), by kind, as measured.
const std::map<std::string, double> INFLECTION_FLOORS = {
    {"godan", 100},
    {"ichidan", 95},
    {"suru", 100},
    {"kuru", 100},
    {"adjective", 100},
    {"ii-yoi", 100},
    {"polite", 100},
    {"negative", 100},
    {"past", 100},
    {"te", 100},
    {"te-iru", 100},
    {"te-oku", 100},
    {"te-shimau", 100},
    {"auxiliary", 100},
    {"conditional", 100},
    {"volitional", 100},
    {"imperative", 100},
    {"potential", 100},
    {"passive", 100},
    {"causative", 100},
    {"short-causative", 100},
    {"causative-passive", 100},
    {"mai", 100},
    {"classical", 100},
    {"colloquial", 100},
    {"kansai", 100},
    {"honorific", 100},
    {"masu-stem", 100},
    {"kana", 95},
    {"impossible", 89},
    {"te-oru", 100},
    {"te-irassharu", 100},
    {"neba", 100},
    {"negative-past", 100},
    {"colloquial-adjective", 100},
    {"kansai-adjective", 100},
    {"volitional-ka", 100},
    {"suru-kanji", 100},
    {"vs-s", 100},
    {"zuru", 100},
    {"uru", 100},
};

// Works as the test above but with a table of its own: the kind "kana" is in both, with a floor of
// 100 there and 95 here, so the tables cannot be merged.
TEST(InflectionSet, ScoresAtLeastTheFloors) {
  if (!std::filesystem::exists(LocalDictionary::EDICT_PATH))
    GTEST_SKIP() << LocalDictionary::EDICT_PATH << " is not installed";
  const auto queries = judgement::load(VELMORI_BENCH_DIR "/inflection_set.tsv");
  ASSERT_GE(queries.size(), 400u);
  const auto dictionary = LocalDictionary::load();
  const auto result = judgement::score(*dictionary, queries);
  for (const auto& miss : result.misses) std::cout << "miss\t" << miss << "\n";
  for (const auto& [kind, s] : result.by_kind) {
    std::cout << kind << ": " << s.right << "/" << s.total << " (" << s.percent() << "%)\n";
    ASSERT_TRUE(INFLECTION_FLOORS.contains(kind)) << kind;
    EXPECT_GE(s.percent(), INFLECTION_FLOORS.at(kind)) << kind;
  }
  std::cout << "all: " << result.all.right << "/" << result.all.total << " (" << result.all.percent() << "%)\n";
}

}  // namespace

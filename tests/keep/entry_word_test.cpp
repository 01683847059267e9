/*
 * Checks the way from a place in the shown text back to a dictionary word. row_of_block turns a
 * text block into a row index, word_at turns a row into the word of the entry around it, and
 * words_shown gathers the words of the whole view. The Ukrainian glosses come from the rows, the
 * English ones from the search's JSON entries, and the tests hold the two together sense by sense.
 */
#include "keep/entry_word.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

DisplayRow row(std::string kind, std::vector<RowPart> parts) { return {std::move(kind), std::move(parts)}; }

DictionaryEntry entry(const std::string& word, const std::string& reading, std::vector<std::vector<std::string>> senses) {
  // The extra braces make "japanese" an array holding one object with word and reading.
  DictionaryEntry e = {{"japanese", {{{"word", word}, {"reading", reading}}}}, {"senses", nlohmann::ordered_json::array()}};
  for (const auto& defs : senses) e["senses"].push_back({{"english_definitions", defs}});
  return e;
}

// Row 0 stands before any head. Rows 1 to 6 belong to 猫, including the empty gap, and rows 7 and 8
// to 犬. Row 4 holds a line break.
const std::vector<DisplayRow> ROWS = {
    row("split", {{"note", "Текст розбито на слова: "}, {"jp", "猫"}}),
    row("head", {{"head", "猫"}, {"jp", "  【ねこ】"}, {"note", "   common"}}),
    row("sense", {{"pos", "1. "}, {"uk", "кіт"}, {"en", "  ［cat］"}}),
    row("ex_jp", {{"jp", "猫がいる。"}}),
    row("ex_uk", {{"uk", "Є кіт.\nДва рядки."}}),
    row("sense", {{"pos", "2. "}, {"uk", "кішка"}}),
    row("gap", {}),
    row("head", {{"head", "犬"}, {"jp", "  【いぬ】"}}),
    row("sense", {{"pos", "1. "}, {"uk", "пес"}}),
};

TEST(EntryWord, BlocksCountTheLineBreaksInsideARow) {
  EXPECT_EQ(row_of_block(ROWS, 0), 0u);
  EXPECT_EQ(row_of_block(ROWS, 4), 4u);
  EXPECT_EQ(row_of_block(ROWS, 5), 4u);  // the second line of the example
  // Row 4 fills blocks 4 and 5, so from here on the block number is one ahead of the row.
  EXPECT_EQ(row_of_block(ROWS, 6), 5u);
  EXPECT_EQ(row_of_block(ROWS, 9), 8u);
  EXPECT_EQ(row_of_block(ROWS, 10), std::nullopt);  // the footer
}

TEST(EntryWord, AnyRowOfAnEntryGivesItsHeadwordGlossesAndEnglish) {
  const std::vector<DictionaryEntry> entries = {entry("猫", "ねこ", {{"cat"}, {"female cat", "she-cat"}}),
                                                entry("犬", "いぬ", {{"dog"}})};
  for (std::size_t r : {1u, 2u, 4u, 6u}) {
    const auto word = word_at(ROWS, r, entries);
    ASSERT_TRUE(word) << r;
    EXPECT_EQ(word->headword, "猫");
    EXPECT_EQ(word->reading, "ねこ");
    EXPECT_THAT(word->uk, ElementsAre("кіт", "кішка"));
    // One string per sense, its definitions joined by "; ", so that en and uk line up by index.
    EXPECT_THAT(word->en, ElementsAre("cat", "female cat; she-cat"));
  }
  const auto dog = word_at(ROWS, 8, entries);
  ASSERT_TRUE(dog);
  EXPECT_EQ(dog->headword, "犬");
  EXPECT_THAT(dog->en, ElementsAre("dog"));
  EXPECT_EQ(word_at(ROWS, 0, entries), std::nullopt);
  EXPECT_EQ(word_at(ROWS, 99, entries), std::nullopt);
}

TEST(EntryWord, EnglishShownForWantOfItsUkrainianIsNeverKeptAsUkrainian) {
  RowPart untranslated{"uk", "female cat; she-cat"};
  untranslated.english = true;
  const std::vector<DisplayRow> rows = {
      row("head", {{"head", "猫"}, {"jp", "  【ねこ】"}}),
      row("sense", {{"pos", "1. "}, {"uk", "кіт"}}),
      row("sense", {{"pos", "2. "}, untranslated}),
  };
  const auto word = word_at(rows, 0, {entry("猫", "ねこ", {{"cat"}, {"female cat", "she-cat"}})});
  ASSERT_TRUE(word);
  // The untranslated sense leaves an empty string instead of vanishing; otherwise later glosses
  // would pair with the wrong English.
  EXPECT_THAT(word->uk, ElementsAre("кіт", ""));
  EXPECT_THAT(word->en, ElementsAre("cat", "female cat; she-cat"));
  EXPECT_TRUE(word->waiting);
  EXPECT_FALSE(word_at(ROWS, 1, {})->waiting) << "all translated";
}

TEST(EntryWord, EveryEntryShownInOrder) {
  const auto words = words_shown(ROWS, {entry("猫", "ねこ", {{"cat"}, {"female cat"}}), entry("犬", "いぬ", {{"dog"}})});
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].headword, "猫");
  EXPECT_THAT(words[1].uk, ElementsAre("пес"));
  EXPECT_THAT(words[1].en, ElementsAre("dog"));
  EXPECT_THAT(words_shown({}, {}), IsEmpty());
}

TEST(EntryWord, EntriesOfAnotherSearchGiveNoEnglish) {
  // After a failed new search the view still shows the old rows.
  const auto word = word_at(ROWS, 2, {entry("鳥", "とり", {{"bird"}})});
  ASSERT_TRUE(word);
  EXPECT_EQ(word->headword, "猫");
  EXPECT_THAT(word->en, IsEmpty());
}

}  // namespace

/*
 * Runs the saved word list against a real file in a temporary directory. Words are added, flushed
 * and then read by another list on the same path, so the comparisons see what reached the disk. A
 * save takes two steps: flush writes and returns the words, and show_written gives them back to
 * the list. One parameterized body covers the damaged contents, and the export tests compare the
 * tab and comma formats byte for byte without a file.
 */
#include "keep/word_list.h"

#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The empty last member is the added date. The list stamps it from its clock when the word is
// added.
KeptWord cat() { return {"猫", "ねこ", {"кіт", "кішка"}, {"cat", "feline"}, ""}; }
KeptWord dog() { return {"犬", "いぬ", {"пес"}, {"dog"}, ""}; }

std::vector<std::string> headwords(const WordList& list) {
  std::vector<std::string> out;
  for (const KeptWord& w : list.words()) out.push_back(w.headword);
  return out;
}

// ASSERT_EQ needs a void function, and its failure leaves only this helper, so the calling test
// goes on after it. Passing the flushed words back is how a list comes to hold entries that
// another list saved.
void written(WordList& list) {
  WordList::Flush flush = list.flush();
  ASSERT_EQ(flush.written, WordList::Written::written);
  list.show_written(std::move(flush.words));
}

class WordListTest : public ::testing::Test {
 protected:
  // Each call gives a separate list on the same path, as another window would. The fixed clock
  // makes the dates in the expected file text predictable.
  WordList open() { return WordList(path, [] { return std::string("2026-12-17"); }); }
  // Must stay above path, whose initializer calls home.file: members are initialized in the order
  // they are declared.
  TempDir home;
  std::string path = home.file(WordList::FILE_NAME);
};

TEST_F(WordListTest, RoundTripNewestFirstWithEveryMember) {
  WordList list = open();
  list.load();
  list.add(cat());
  list.add(dog());
  written(list);
  WordList again = open();
  again.load();
  EXPECT_THAT(headwords(again), ElementsAre("犬", "猫"));
  const KeptWord& kept = again.words()[1];
  EXPECT_EQ(kept.reading, "ねこ");
  EXPECT_THAT(kept.uk, ElementsAre("кіт", "кішка"));
  EXPECT_THAT(kept.en, ElementsAre("cat", "feline"));
  EXPECT_EQ(kept.added, "2026-12-17");
  // Plain JSON on one line that other tools can read.
  EXPECT_EQ(read_text_file(path),
            R"({"version": 1, "words": [{"headword": "犬", "reading": "いぬ", "uk": ["пес"], "en": ["dog"], )"
            R"("added": "2026-12-17"}, {"headword": "猫", "reading": "ねこ", "uk": ["кіт", "кішка"], )"
            R"("en": ["cat", "feline"], "added": "2026-12-17"}]})");
}

TEST_F(WordListTest, AddingAgainMovesTheWordToTheTopAndRemoveTakesItOut) {
  WordList list = open();
  list.add(cat());
  list.add(dog());
  // Before this the order is dog, cat. The same headword and reading moves up instead of appearing
  // twice, so the result is cat, dog.
  list.add(cat());
  EXPECT_THAT(headwords(list), ElementsAre("猫", "犬"));
  list.remove("猫", "ねこ");
  EXPECT_THAT(headwords(list), ElementsAre("犬"));
  // Another reading is another word.
  list.add({"猫", "びょう", {"кіт"}, {}, ""});
  EXPECT_TRUE(list.contains("猫", "びょう"));
  EXPECT_FALSE(list.contains("猫", "ねこ"));
}

TEST_F(WordListTest, TwoWindowsLoseNothingOfEachOthers) {
  // Both lists load before either writes, so each starts from an empty file. A flush that wrote
  // only its own memory would drop the other's word.
  WordList first = open();
  WordList second = open();
  first.load();
  second.load();
  first.add(cat());
  written(first);
  second.add(dog());  // second never saw the cat
  written(second);
  EXPECT_THAT(headwords(second), ElementsAre("犬", "猫"));
  // first last saw a list with the cat alone. Removing a dog it never loaded must still take it
  // out of the file, which then holds the bird and the cat.
  first.add({"鳥", "とり", {"птах"}, {"bird"}, ""});
  first.remove("犬", "いぬ");
  written(first);
  second.load();
  EXPECT_THAT(headwords(second), ElementsAre("鳥", "猫"));
}

TEST_F(WordListTest, MembersOfOtherToolsSurvive) {
  write_text_file(path, R"({"version": 1, "words": [{"headword": "猫", "reading": "ねこ", "stars": 3}], "owner": "x"})");
  WordList list = open();
  list.load();
  list.add(dog());
  // Adding a word that is already in the file merges into the stored object. Replacing that object
  // whole would lose "stars".
  list.add({"猫", "ねこ", {"кіт"}, {}, ""});
  written(list);
  EXPECT_THAT(read_text_file(path), HasSubstr(R"("stars": 3)"));
}

// The parameter is the whole content of the damaged file.
class DamagedWordList : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedWordList, IsKeptAsideStartedEmptyAndSaidOnce) {
  TempDir home;
  const std::string path = home.file(WordList::FILE_NAME);
  write_text_file(path, GetParam());
  WordList list(path);
  list.load();
  EXPECT_THAT(list.words(), IsEmpty());
  EXPECT_THAT(list.take_notice(), HasSubstr("壊れていた"));
  // Taking the notice also clears it, so the user is told once.
  EXPECT_EQ(list.take_notice(), "");
  // Counts the copies set aside. There must be exactly one, with the bytes unchanged, so that
  // nothing the user had is lost.
  int aside = 0;
  for (const auto& item : std::filesystem::directory_iterator(home.path())) {
    if (item.path().filename().string().find(".damaged-") == std::string::npos) continue;
    ++aside;
    EXPECT_EQ(read_text_file(item.path().string()), GetParam());
  }
  EXPECT_EQ(aside, 1);
  // The list must be usable straight after the damage: a new word is saved, and the next load
  // finds a sound file and has no notice.
  list.add(cat());
  written(list);
  WordList again(path);
  again.load();
  EXPECT_THAT(headwords(again), ElementsAre("猫"));
  EXPECT_EQ(again.take_notice(), "");
}

// The contents go from text that is no JSON, through a wrong type for the root or for "words", to
// a single bad entry: no headword, a string where a list belongs, or a number where text belongs.
// One bad entry is enough to set the whole file aside.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedWordList,
    ::testing::Values(std::string("not json"), std::string("{\"words\": {}}"), std::string("[]"),
                      std::string("{\"words\": [{\"reading\": \"ねこ\"}]}"),
                      std::string("{\"words\": [{\"headword\": \"猫\", \"uk\": \"кіт\"}]}"),
                      std::string("{\"words\": [{\"headword\": \"猫\", \"en\": [1]}]}"),
                      std::string("{\"words\": [{\"headword\": 5}]}")));

TEST(WordListExport, TsvForAnkiAndCsvForOtherTools) {
  const std::vector<KeptWord> words = {{"猫", "ねこ", {"кіт", "кішка\tдомашня"}, {"cat"}, "2026-12-17"},
                                       {"\"ok\"", "", {"гаразд,\nдобре"}, {}, "2026-12-16"}};
  // Tabs and line breaks would split a row, so inside a field each becomes a space:
  // "кішка\tдомашня" turns into "кішка домашня". Quotes stay as they are here.
  EXPECT_EQ(words_tsv(words),
            "#separator:tab\n#html:false\n#tags:velmori_uk\n#tags column:6\n"
            "猫\tねこ\tкіт; кішка домашня\tcat\t2026-12-17\t\n"
            "\"ok\"\t\tгаразд, добре\t\t2026-12-16\t\n");
  // Here every field below the header is quoted, so the tab and the line break survive, and a
  // quote is doubled: "ok" in quotes ends up between three quotes on each side. Rows end in CRLF.
  EXPECT_EQ(words_csv(words),
            "headword,reading,uk,en,added,uk_missing\r\n"
            "\"猫\",\"ねこ\",\"кіт; кішка\tдомашня\",\"cat\",\"2026-12-17\",\"\"\r\n"
            "\"\"\"ok\"\"\",\"\",\"гаразд,\nдобре\",\"\",\"2026-12-16\",\"\"\r\n");
}

// Kept offline: the second sense has no Ukrainian yet.
KeptWord waiting_cat() { return {"猫", "ねこ", {"кіт", ""}, {"cat", "feline"}, "", true}; }

TEST(WordListExport, WordsWithoutTheirUkrainianAreSaidSoAndKeepNoEnglishAsUkrainian) {
  // Two senses with empty Ukrainian must give an empty column, not a lone "; ". The missing
  // translation shows in the last column instead.
  const std::vector<KeptWord> words = {{"犬", "いぬ", {"", ""}, {"dog", "hound"}, "2026-12-17", true}};
  EXPECT_EQ(words_tsv(words), "#separator:tab\n#html:false\n#tags:velmori_uk\n#tags column:6\n"
                              "犬\tいぬ\t\tdog; hound\t2026-12-17\tбез_перекладу\n");
  EXPECT_EQ(words_csv(words), "headword,reading,uk,en,added,uk_missing\r\n"
                              "\"犬\",\"いぬ\",\"\",\"dog; hound\",\"2026-12-17\",\"yes\"\r\n");
}

TEST_F(WordListTest, AWaitingWordIsKeptSoAndFilledInByALaterTranslation) {
  WordList list = open();
  list.add(waiting_cat());
  list.add(dog());
  ASSERT_EQ(list.flush().written, WordList::Written::written);
  // The empty string keeps the place of the second sense, so "uk" still lines up with "en".
  EXPECT_THAT(read_text_file(path), HasSubstr(R"("uk": ["кіт", ""], "en": ["cat", "feline"], )"
                                              R"("added": "2026-12-17", "waiting": true})"));
  WordList again = open();
  again.load();
  ASSERT_EQ(again.waiting().size(), 1u);
  EXPECT_EQ(again.waiting()[0].headword, "猫");
  EXPECT_FALSE(again.words()[0].waiting) << "the dog was translated";

  // Still untranslated, or another word: nothing changes and nothing is written.
  const auto before = std::filesystem::last_write_time(path);
  // This cat has the right headword and reading but still waits itself, so it brings nothing to
  // fill in.
  EXPECT_FALSE(again.fill_in(waiting_cat()));
  EXPECT_FALSE(again.fill_in(dog()));
  EXPECT_EQ(again.flush().written, WordList::Written::nothing);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);

  KeptWord translated = cat();
  // A date unlike the stored one shows that fill_in keeps the old date instead of copying this
  // one.
  translated.added = "2030-01-01";
  ASSERT_TRUE(again.fill_in(translated));
  EXPECT_THAT(headwords(again), ElementsAre("犬", "猫")) << "in its place";
  EXPECT_THAT(again.words()[1].uk, ElementsAre("кіт", "кішка"));
  EXPECT_EQ(again.words()[1].added, "2026-12-17") << "with its date";
  EXPECT_FALSE(again.words()[1].waiting);
  ASSERT_EQ(again.flush().written, WordList::Written::written);
  // Once translated, the member is left out of the JSON, not written as false.
  EXPECT_THAT(read_text_file(path), Not(HasSubstr("waiting")));
  EXPECT_FALSE(again.fill_in(translated)) << "nothing waits any more";
}

}  // namespace

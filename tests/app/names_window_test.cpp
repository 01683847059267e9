/*
 * Checks how names from ENAMDICT join the words from EDICT in the result view: their order, the
 * Ukrainian labels, the credit line and the message when the names are missing. Each test opens
 * the window through open_names(), which waits for the name source, then searches and reads the
 * view or the status. The first test uses the installed dictionaries and is skipped without them;
 * the others supply a small EDICT excerpt through a loader.
 */
#include "reader_fixture.h"

#include "app/result_view.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Kept as UTF-8 here and encoded to EUC-JP by the test, the encoding in which from_bytes() is
// given its data.
const char* EDICT_EXCERPT = "犬 [いぬ] /(n) dog/(P)/\n猫 [ねこ] /(n) cat/(P)/\n";
const std::string NAMES_CREDIT = "人名データ: ENAMDICT (© EDRDG)";

class NamesWindow : public ReaderWindow {
 protected:
  // Starts from the fixture's configuration and replaces the dictionary sources. It returns only
  // after wait_ready(), so the first search cannot run ahead of the names.
  MainWindow& open_names(const std::string& edict_path, const std::string& enamdict_path, LocalSource::Loader loader = {}) {
    WindowConfig local = config();
    local.service_origin = "";
    local.edict_path = edict_path;
    local.enamdict_path = enamdict_path;
    local.local_loader = std::move(loader);
    window = std::make_unique<MainWindow>(local);
    window->show();
    window->name_source()->wait_ready();
    return *window;
  }
};

TEST_F(NamesWindow, TheRealNamesFollowTheWordsWithUkrainianKindsAndTheirCredit) {
  const std::string edict = LocalDictionary::EDICT_PATH, names = NameDictionary::ENAMDICT_PATH;
  if (!std::filesystem::exists(edict) || !std::filesystem::exists(names))
    GTEST_SKIP() << "needs Debian's edict and enamdict packages";
  open_names(edict, names);
  ASSERT_EQ(window->name_source()->missing(), "");
  // The sentence must stay the last case, because the order check after the loop reads the view it
  // leaves behind.
  const struct {
    const char* keyword;
    const char* row;
    const char* kinds;
  } cases[] = {
      {"田中", "田中  【たなか】", "[назва місця; прізвище; жіноче ім’я] Tanaka"},
      {"渋谷", "渋谷  【しぶや】", "[назва місця; прізвище] Shibuya"},
      {"新宿駅", "新宿駅  【しんじゅくえき】", "[станція] Shinjuku Station"},
      {"任天堂", "任天堂  【にんてんどう】", "[компанія] Nintendo"},
      {"田中さんは東京に住んでいます", "田中  【たなか】", "прізвище"},
  };
  for (const auto& c : cases) {
    search(QString::fromUtf8(c.keyword));
    // The added newline lets the search for a newline plus row match the first line as well, while
    // a row in the middle of a line does not count.
    const std::string text = "\n" + view_text().toStdString();
    EXPECT_THAT(text, HasSubstr(std::string("\n") + c.row)) << c.keyword;
    EXPECT_THAT(text, HasSubstr(c.kinds)) << c.keyword;
    EXPECT_THAT(text, HasSubstr(NAMES_CREDIT)) << c.keyword;
  }
  // The sentence keeps its words, the name in the text's place before them.
  const std::string sentence = view_text().toStdString();
  EXPECT_LT(sentence.find("田中  【たなか】"), sentence.find("東京  【とうきょう】"));
  search("犬");
  EXPECT_THAT(view_text().toStdString(), Not(HasSubstr(NAMES_CREDIT))) << "no name shown, no credit";
}

// Of this entry only "to go" may reach the engine. The part of speech, the "derog" mark and the
// "fre:" origin must appear in Ukrainian without being sent.
TEST_F(NamesWindow, NoLabelOfAnEdictEntryIsSentForTranslation) {
  const auto excerpt = LocalDictionary::from_bytes(
      encode_as("行く [いく] /(v5k-s,vi) (1) (derog) to go (fre:)/(P)/\n", "EUC-JP"));
  open_names("excerpt", VELMORI_FIXTURES_DIR "/enamdict_excerpt.euc-jp", [excerpt] { return excerpt; });
  search("行く");
  const std::string text = view_text().toStdString();
  EXPECT_THAT(text, HasSubstr("[дієслово ґодан на «ку», особливий клас 行く; неперехідне дієслово]"));
  EXPECT_THAT(text, HasSubstr("(зневажливе; з французької)"));
  for (const std::string& sent : services.translated_lines())
    EXPECT_EQ(sent, "to go") << "only the gloss goes to the engine";
}

TEST_F(NamesWindow, MissingNamesAreToldOnceAndTheWordsWorkAsBefore) {
  const auto excerpt = LocalDictionary::from_bytes(encode_as(EDICT_EXCERPT, "EUC-JP"));
  // The names path points to a file this test does not create, while the words come from the
  // loader.
  open_names("excerpt", home.file("no-enamdict"), [excerpt] { return excerpt; });
  search("猫");
  EXPECT_THAT(view_text().toStdString(), StartsWith("猫  【ねこ】"));
  EXPECT_THAT(status().toStdString(), StartsWith("「猫」"));
  EXPECT_THAT(status().toStdString(), HasSubstr("enamdict"));
  // A second search in the same window must not repeat the message about the names.
  search("犬");
  EXPECT_THAT(status().toStdString(), Not(HasSubstr("enamdict")));
  EXPECT_THAT(view_text().toStdString(), Not(HasSubstr(NAMES_CREDIT)));
}

}  // namespace

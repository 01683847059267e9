#include "local_dictionary/edict_labels.h"

#include "common/text.h"
#include "local_dictionary/edict_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool latin_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool cyrillic_letter(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

// What a label is made of: no Latin letter, some Cyrillic ones.
void expect_ukrainian(std::string_view label, std::string_view what) {
  bool latin = false, cyrillic = false;
  for (std::size_t pos = 0; pos < label.size();) {
    const char32_t c = text::next_code_point(label, pos);
    latin = latin || latin_letter(c);
    cyrillic = cyrillic || cyrillic_letter(c);
  }
  EXPECT_TRUE(cyrillic && !latin) << what << ": «" << label << "»";
}

TEST(EdictLabels, EveryCodeTheReaderKnowsHasAUkrainianLabel) {
  std::size_t walked = 0;
  for (const edict::CodeEntry& entry : edict::all_codes()) {
    if (entry.meaning.kind == edict::CodeKind::form) continue;  // never shown: no label
    ++walked;
    expect_ukrainian(edict::uk_label_of_code(entry.code), entry.code);
    // The view gets the reader's names: each leads to the same label.
    EXPECT_EQ(edict::uk_label(entry.meaning.name), edict::uk_label_of_code(entry.code)) << entry.code;
  }
  EXPECT_GT(walked, 200u);
}

TEST(EdictLabels, VerbClassesNameTheirEnding) {
  EXPECT_EQ(edict::uk_label_of_code("v5k-s"), "дієслово ґодан на «ку», особливий клас 行く");
  EXPECT_EQ(edict::uk_label_of_code("v1"), "дієслово ічідан");
  EXPECT_EQ(edict::uk_label("Godan verb with 'tsu' ending"), "дієслово ґодан на «цу»");
  EXPECT_EQ(edict::uk_label("Adverbial noun (fukushitekimeishi)"), "прислівниковий іменник (фукусітекімейсі)");
  EXPECT_EQ(edict::uk_label("Temporal noun (jisoumeishi)"), "іменник часу (дзісоумейсі)");
  EXPECT_EQ(edict::uk_label("no such label"), "");
}

struct NoteCase {
  const char* name;
  std::string gloss;
  std::string left;
  std::vector<std::string> uk;
};

class SourceNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(SourceNotes, TakenOutOfTheGlossInUkrainian) {
  std::string gloss = GetParam().gloss;
  std::vector<std::string> uk;
  for (const auto& note : edict::take_source_notes(gloss)) uk.push_back(note.uk);
  EXPECT_EQ(gloss, GetParam().left);
  EXPECT_EQ(uk, GetParam().uk);
}

INSTANTIATE_TEST_SUITE_P(
    EdictLabels, SourceNotes,
    testing::Values(
        NoteCase{"LanguageAlone", "(fre:) avant-garde", "avant-garde", {"з французької"}},
        NoteCase{"TwoLanguages", "bitch (por: espada, spa: espada)", "bitch",
                 {"з португальської: espada; з іспанської: espada"}},
        NoteCase{"Wasei", "a little more than usual (wasei: plus alpha)", "a little more than usual",
                 {"японське утворення з англійської: plus alpha"}},
        NoteCase{"CommaInsideTheWord", "part-time job (ger: Arbeit, Teilzeit)", "part-time job",
                 {"з німецької: Arbeit, Teilzeit"}},
        NoteCase{"InTheMiddle", "KGB (rus: Komitet) agency", "KGB agency", {"з російської: Komitet"}},
        NoteCase{"OnlyTheNote", "(lat:)", "", {"з латини"}},
        NoteCase{"NoLanguageStays", "(male) loser", "(male) loser", {}},
        NoteCase{"UnknownCodeStays", "thing (xyz: word)", "thing (xyz: word)", {}},
        NoteCase{"NoSpaceAfterColonStays", "time (eng:12:00)", "time (eng:12:00)", {}},
        NoteCase{"UnclosedStays", "word (fre: abc", "word (fre: abc", {}},
        NoteCase{"NestedStays", "word (fre: a (b))", "word (fre: a (b))", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

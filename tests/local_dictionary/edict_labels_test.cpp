/*
 * Checks the Ukrainian labels shown for EDICT codes and for the notes that name a word's source
 * language. The labels are reached both by code and by the English name the reader uses, and the
 * two ways must agree. The notes are cut out of a gloss and returned in Ukrainian, first on small
 * cases and then over the whole installed dictionary, where that file exists. The last test chains
 * the real decoder, line parser and sense parser before it looks at the glosses.
 */
#include "local_dictionary/edict_labels.h"

#include "common/text.h"
#include "local_dictionary/edict_codes.h"
#include "local_dictionary/edict_parser.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

bool latin_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// The basic Cyrillic block, which includes the Ukrainian і, ї, є and ґ.
bool cyrillic_letter(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

// What a label is made of: no Latin letter, some Cyrillic ones.
void expect_ukrainian(std::string_view label, std::string_view what) {
  bool latin = false, cyrillic = false;
  // No step in the loop header: next_code_point moves pos past the character it returns.
  for (std::size_t pos = 0; pos < label.size();) {
    const char32_t c = text::next_code_point(label, pos);
    latin = latin || latin_letter(c);
    cyrillic = cyrillic || cyrillic_letter(c);
  }
  // An empty label fails as well, since no Cyrillic letter was seen. Other scripts pass, so a
  // label may quote 行く.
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
  // Without this count an empty code table would pass the loop unnoticed.
  EXPECT_GT(walked, 200u);
}

TEST(EdictLabels, VerbClassesNameTheirEnding) {
  EXPECT_EQ(edict::uk_label_of_code("v5k-s"), "дієслово ґодан на «ку», особливий клас 行く");
  EXPECT_EQ(edict::uk_label_of_code("v1"), "дієслово ічідан");
  EXPECT_EQ(edict::uk_label("Godan verb with 'tsu' ending"), "дієслово ґодан на «цу»");
  EXPECT_EQ(edict::uk_label("Adverbial noun (fukushitekimeishi)"), "прислівниковий іменник (фукусітекімейсі)");
  EXPECT_EQ(edict::uk_label("Temporal noun (jisoumeishi)"), "іменник часу (дзісоумейсі)");
  // An unknown name gives an empty string, not the English name back.
  EXPECT_EQ(edict::uk_label("no such label"), "");
}

// The name becomes the test's suffix, so it may hold only letters and digits. left is the gloss
// after the notes are cut out, and uk has one entry for each parenthesis taken, even when it names
// two languages.
struct NoteCase {
  const char* name;
  std::string gloss;
  std::string left;
  std::vector<std::string> uk;
};

class SourceNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(SourceNotes, TakenOutOfTheGlossInUkrainian) {
  // A copy, because take_source_notes edits the gloss in place and the parameter is const.
  std::string gloss = GetParam().gloss;
  std::vector<std::string> uk;
  for (const auto& note : edict::take_source_notes(gloss)) uk.push_back(note.uk);
  EXPECT_EQ(gloss, GetParam().left);
  EXPECT_EQ(uk, GetParam().uk);
}

// A note is taken when its code is a known language, the colon is followed by a space or the
// closing parenthesis, and the parentheses balance. So "(eng:12:00)" stays, while "(TM)" inside a
// note goes with it. A comma starts another language only if a code follows: "Arbeit, Teilzeit"
// remains one source. The cut also takes one neighbouring space, so "KGB (rus: Komitet) agency"
// becomes "KGB agency".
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
        NoteCase{"NestedParentheses", "foam rubber (eng: Eversoft(TM))", "foam rubber", {"з англійської: Eversoft(TM)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every language that Debian's EDICT names in a source note has its Ukrainian: no "(xxx:"
// is left in a gloss but the dialects', which are codes of their own.
TEST(EdictLabels, EverySourceNoteOfTheRealEdictIsTaken) {
  const std::string path = "/usr/share/edict/edict";
  // The dictionary is a system package, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (Debian package edict)";
  const std::string text = edict::decode_euc_jp(read_text_file(path));
  std::size_t notes = 0;
  std::vector<std::string> left;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // The last line may lack a newline. end + 1 then passes the size and stops the loop.
    if (end == std::string::npos) end = text.size();
    edict::LineParts parts;
    if (edict::parse_line(std::string_view(text).substr(at, end - at), parts))
      for (const edict::Sense& sense : edict::parse_senses(parts.glosses))
        for (std::string gloss : sense.glosses) {
          // The notes are cut out first, so the scan below sees only what was left behind.
          notes += edict::take_source_notes(gloss).size();
          // Looks at every opening parenthesis, because a note may follow an ordinary bracket in
          // the same gloss.
          for (std::size_t open = gloss.find('('); open != std::string::npos; open = gloss.find('(', open + 1)) {
            std::size_t letters = open + 1;
            while (letters < gloss.size() && gloss[letters] >= 'a' && gloss[letters] <= 'z') ++letters;
            const std::string code = gloss.substr(open + 1, letters - open - 1);
            // Three lowercase letters and a colon look like a language note. A dialect such as
            // "ksb:" has a label under its code with the colon and is not reported.
            if (letters < gloss.size() && gloss[letters] == ':' && code.size() == 3 && edict::uk_label_of_code(code + ":").empty())
              left.push_back(gloss);
          }
        }
    at = end + 1;
  }
  // Guards against an empty result: if decoding or parsing gave nothing, no gloss would be left
  // over either.
  EXPECT_GT(notes, 1000u);
  // Reported after the walk, so one run lists each leftover gloss.
  for (const std::string& gloss : left) ADD_FAILURE() << gloss;
}

}  // namespace

/*
 * Checks how dictionary entries, given as JSON, become typed display rows in Ukrainian, and how a
 * split text becomes one row of its own. Most cases build entries from raw JSON, run build_view
 * with a translator that records what it is sent, then compare both the rows and the recorded
 * texts. The two belong together: a text with a fixed label must show that label and also be
 * missing from the recorded call. Label tables and pos_uk are checked directly first, since the
 * expected sense rows further down rely on their answers. Malformed entries must fail with a
 * located message while the record is still empty.
 */
#include "view/display_rows.h"

#include "common/errors.h"
#include "common/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Parts = std::vector<RowPart>;
using Texts = std::vector<std::string>;

// Records every call; answers "UK(text)", or the text itself for the ones no engine could do.
class RecordingTranslator : public TextTranslator {
 public:
  // The list is recorded before it is answered, so order and repeats stay visible in calls. The
  // answer is a map keyed by text, so a repeated text gets one answer: {"cat", "cat"} gives the
  // single pair cat to UK(cat).
  std::unordered_map<std::string, std::string> translate_many(const Texts& texts) override {
    calls.push_back(texts);
    std::unordered_map<std::string, std::string> out;
    for (const auto& t : texts) out[t] = untranslatable.count(t) ? t : "UK(" + t + ")";
    return out;
  }

  // One element per call, so ElementsAre(Texts{}) means exactly one call with an empty list, which
  // is not the same as no call at all.
  std::vector<Texts> calls;
  // Texts listed here come back as they went in. An answer equal to its question is how build_view
  // is told that no translation was found.
  std::set<std::string> untranslatable;
};

// Needs a top-level JSON array and returns its items as separate entries. Use parse_entry when the
// value itself is the entry, as in the case whose entry is wrongly an array.
std::vector<DictionaryEntry> parse_entries(const char* json) {
  std::vector<DictionaryEntry> out;
  for (const auto& e : DictionaryEntry::parse(json)) out.push_back(e);
  return out;
}

DictionaryEntry parse_entry(const std::string& json) { return DictionaryEntry::parse(json); }

// Ends each label with a line feed, so a check over the joined text can cut out the one label that
// holds a bad letter.
std::string labels_of(const LabelTable& table) {
  std::string out;
  for (const auto& row : table) out += row.second + "\n";
  return out;
}

// ---- Fixed labels ----------------------------------------------------------

TEST(LabelTablesTest, RowsAndOrder) {
  // The sizes are asserted, not just expected, so that a shortened table stops the test before
  // front(), back() and index 12 are read.
  ASSERT_EQ(POS_UK.size(), 27u);
  ASSERT_EQ(TAG_UK.size(), 17u);
  EXPECT_EQ(POS_UK.front(), (std::pair<std::string, std::string>{"Noun", "іменник"}));
  EXPECT_EQ(POS_UK[12].first, "Auxiliary");
  EXPECT_EQ(POS_UK.back(), (std::pair<std::string, std::string>{"Unclassified", "без класу"}));
  EXPECT_EQ(TAG_UK.front().first, "Usually written using kana alone");
  EXPECT_EQ(TAG_UK.back(),
            (std::pair<std::string, std::string>{"Usually written using kanji alone", "зазвичай пишеться лише кандзі"}));
}

// Compares code points because these characters have look-alikes that a reader of the expected
// strings would not tell apart.
TEST(LabelTablesTest, AwkwardCharactersByCodePoint) {
  // The loop header has no step of its own: next_code_point moves pos past the character it
  // returns.
  const auto code_points = [](const std::string& s) {
    std::u32string out;
    for (std::size_t pos = 0; pos < s.size();) out += text::next_code_point(s, pos);
    return out;
  };
  // Walks the table from the start and returns the first match, which is enough for a list of
  // pairs with no lookup by key.
  const auto value = [](const LabelTable& t, const std::string& key) {
    for (const auto& [k, v] : t)
      if (k == key) return v;
    // A fatal assertion needs a function that returns void, so a missing key is recorded as a
    // failure and an empty string is returned to let the lambda finish.
    ADD_FAILURE() << "no key " << key;
    return std::string();
  };

  const std::u32string proverb = code_points(value(TAG_UK, "Proverb"));
  // The nine characters of прислів’я. The size must hold before index 7, the apostrophe, is read.
  ASSERT_EQ(proverb.size(), 9u);
  EXPECT_EQ(proverb[7], U'\u2019');

  const std::u32string humble = code_points(value(TAG_UK, "Humble (kenjougo) language"));
  EXPECT_EQ(humble[humble.size() - 3], U'\u0491');  // кенйоґо
  // find counts code points here, not bytes, so 25 characters must stand before the first ґ.
  EXPECT_EQ(code_points(value(TAG_UK, "Polite (teineigo) language")).find(U'\u0491'), 25u);

  const std::u32string to = code_points(value(POS_UK, "Adverb taking the 'to' particle"));
  // The last four code points are the two quotation marks and the Latin letters t and o between
  // them.
  EXPECT_EQ(to.substr(to.size() - 4), U"\u00abto\u00bb");

  // pos_uk returns an optional, and the star relies on this label having an answer. The first
  // letter must be the Cyrillic і, which looks the same as the Latin i.
  const std::u32string adjective = code_points(*pos_uk("I-adjective (keiyoushi)"));
  EXPECT_EQ(adjective[0], U'\u0456');
  EXPECT_EQ(adjective.back(), U')');

  // The whole label is spelled in escapes, apart from the Latin godan and ru, so that no
  // look-alike can slip into the expected value either.
  const std::u32string godan = code_points(*pos_uk("Godan verb with 'ru' ending"));
  EXPECT_EQ(godan, U"\u0434\u0456\u0454\u0441\u043b\u043e\u0432\u043e godan \u043d\u0430 \u00abru\u00bb");
}

// Latin look-alikes (i, o, a, c, e, p, x) would pass by eye; only the Latin
// words ichidan, godan and to belong in the labels.
TEST(LabelTablesTest, LettersAreCyrillicExceptTheLatinWords) {
  std::string all = labels_of(POS_UK) + labels_of(TAG_UK);
  // Adds labels that pos_uk gives for patterns to those in the tables. The godan ending is copied
  // into its label, so a Cyrillic ж is used here: an ending such as ru would be reported as a
  // Latin letter.
  for (const char* label : {"I-adjective", "Na-adjective", "No-adjective", "Godan verb with 'ж' ending"})
    all += *pos_uk(label) + "\n";
  // The particle is removed together with its quotation marks, so a bare Latin "to" anywhere else
  // is still caught.
  for (const char* word : {"ichidan", "godan", "«to»"}) {
    // Each pass searches from the beginning again and erases one occurrence. The text gets shorter
    // every time, so the loop ends when none is left.
    for (std::size_t at; (at = all.find(word)) != std::string::npos;) all.erase(at, std::string(word).size());
  }
  for (std::size_t pos = 0; pos < all.size();) {
    // next_code_point moves pos on, so the start of the character is kept for the messages below.
    const std::size_t at = pos;
    const char32_t cp = text::next_code_point(all, pos);
    const bool latin = (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z');
    // Shows up to 40 bytes from the start of the label at fault. In the first label rfind finds no
    // line feed and returns npos, and adding 1 wraps that to 0, the start of the text.
    EXPECT_FALSE(latin) << "Latin letter in: " << all.substr(all.rfind('\n', at) + 1, 40);
    // Labels write the apostrophe as U+2019, as прислів’я does, so the ASCII one counts as a
    // mistake.
    EXPECT_NE(cp, U'\'') << "ASCII apostrophe near byte " << at;
  }
}

// ---- pos_uk ------------------------------------------------------------------

struct PosCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only ASCII
  // letters and digits.
  const char* name;
  std::string label;
  // nullopt means there is no fixed label. build_view then sends the English label to the
  // translator, as it does with "noun" in lower case.
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of PosCase. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const PosCase& c, std::ostream* os) { *os << c.name; }

class PosUkTest : public ::testing::TestWithParam<PosCase> {};

TEST_P(PosUkTest, Label) { EXPECT_EQ(pos_uk(GetParam().label), GetParam().expected) << GetParam().name; }

// An exact table key wins, then the patterns. A godan ending is the shortest text of at least one
// character before "' ending", and what follows is kept: 'a' endingb' ending gives «a» and then
// "b' ending". With '' ending' ending the first mark would leave an empty ending, so the next one
// closes it and the ending is "' ending". A line feed in the ending or the rest prevents a match,
// while a carriage return does not. I-adjective may stand anywhere and beats Na-adjective;
// No-adjective must come first in the label. Case matters throughout.
const PosCase POS_CASES[] = {
    {"TableKey", "Noun", "іменник"},
    {"TableKeyWithQuotes", "Adverb taking the 'to' particle", "прислівник із часткою «to»"},
    {"TableKeyJapanese", "Kuru verb - special class", "дієслово 来る (особливий клас)"},
    {"TableBeatsContains", "Suru verb - included", "дієслово з する (у складі)"},
    {"TableKeyLowerCase", "noun", std::nullopt},
    {"TableKeyTrailingSpace", "Noun ", std::nullopt},
    {"GodanPlain", "Godan verb with 'ru' ending", "дієслово godan на «ru»"},
    {"GodanSpecialClass", "Godan verb with 'u' ending (special class)", "дієслово godan на «u» (special class)"},
    {"GodanEndingWithQuote", "Godan verb with 'u'' ending", "дієслово godan на «u'»"},
    {"GodanShortestEnding", "Godan verb with 'a' endingb' ending", "дієслово godan на «a»b' ending"},
    {"GodanEndingNeedsOneCharacter", "Godan verb with '' ending' ending", "дієслово godan на «' ending»"},
    {"GodanEmptyEnding", "Godan verb with '' ending", std::nullopt},
    {"GodanRestRightAfterMark", "Godan verb with 'k' endingless", "дієслово godan на «k»less"},
    {"GodanNonAsciiEnding", "Godan verb with 'ぶ' ending", "дієслово godan на «ぶ»"},
    {"GodanNotAtStart", "A Godan verb with 'u' ending", std::nullopt},
    {"GodanLowerCase", "godan verb with 'u' ending", std::nullopt},
    {"GodanNoMark", "Godan verb with 'u' end", std::nullopt},
    {"GodanIkuClass", "Godan verb - Iku/Yuku special class", std::nullopt},
    {"GodanLineFeedInEnding", "Godan verb with 'u\n' ending", std::nullopt},
    {"GodanLineFeedInRest", "Godan verb with 'u' ending\n(x)", std::nullopt},
    {"GodanTrailingLineFeed", "Godan verb with 'u' ending\n", std::nullopt},
    {"GodanCarriageReturnIsAnyCharacter", "Godan verb with 'u\r' ending", "дієслово godan на «u\r»"},
    {"IAdjectiveAlone", "I-adjective", "і-прикметник (кейойші)"},
    {"IAdjectiveWithClass", "I-adjective (keiyoushi)", "і-прикметник (кейойші)"},
    {"IAdjectiveAfterWords", "Yoi/ii class I-adjective", "і-прикметник (кейойші)"},
    {"KeiyoushiPhrase", "Adjective (keiyoushi) - yoi/ii class", "і-прикметник (кейойші)"},
    {"KeiyoushiTwoSpaces", "Adjective  (keiyoushi)", std::nullopt},
    {"IAdjectiveLowerCase", "i-adjective", std::nullopt},
    {"IAdjectiveAfterLineFeed", "Noun\nI-adjective", "і-прикметник (кейойші)"},
    {"NaAdjective", "Na-adjective (keiyodoshi)", "на-прикметник (кейойдоші)"},
    {"KeiyodoshiAnywhere", "something keiyodoshi", "на-прикметник (кейойдоші)"},
    {"KeiyodoshiCapital", "Keiyodoshi", std::nullopt},
    {"IAdjectiveBeatsNa", "Na-adjective or I-adjective", "і-прикметник (кейойші)"},
    {"NoAdjective", "No-adjective", "но-прикметник"},
    {"NoAdjectivePrefix", "No-adjective (genitive)", "но-прикметник"},
    {"NoAdjectiveNotPrefix", "Noun or No-adjective", std::nullopt},
    {"NoAdjectiveLowerCase", "no-adjective", std::nullopt},
    {"Empty", "", std::nullopt},
    {"Unknown", "Taru-adjective", std::nullopt},
};

// Names each case after its name field instead of its index, so a new row in the middle of the
// table does not rename the others.
INSTANTIATE_TEST_SUITE_P(Rules, PosUkTest, ::testing::ValuesIn(POS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- build_view: translation call ------------------------------------------

TEST(BuildViewTest, NoEntriesStillCallsTranslatorOnceWithEmptyList) {
  RecordingTranslator tr;
  EXPECT_TRUE(build_view({}, tr).empty());
  // The translator is called even when there is nothing to do, so one empty list is expected, not
  // an empty record.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{}));
}

TEST(BuildViewTest, NothingToTranslateStillCallsOnce) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([{"slug": "x", "senses": [{"parts_of_speech": ["Noun"],
      "tags": ["Slang"]}]}])"),
                               tr);
  EXPECT_THAT(tr.calls, ElementsAre(Texts{}));
  // Head, sense and gap. Asserted because the next line reads rows[1].
  ASSERT_EQ(rows.size(), 3u);
  // The uk part stays in the row with empty text when a sense has no definitions, while the label
  // and the tag come from the fixed tables.
  EXPECT_EQ(rows[1].parts, (Parts{{"pos", "1. "}, {"pos", "[іменник] "}, {"uk", ""}, {"note", "  (сленг)"}}));
}

TEST(BuildViewTest, CollectsTextsInOrderWithDuplicatesAndNoEmptyOnes) {
  RecordingTranslator tr;
  // The raw string needs its own delimiter: the label ending in (special class) is followed by a
  // quote, and that pair of characters would close a plain raw string.
  build_view(parse_entries(R"json([
    {"senses": [
      {"english_definitions": ["cat", "feline"],
       "parts_of_speech": ["Noun", "Godan verb with 'u' ending (special class)", "noun", "", "Taru-adjective"],
       "tags": ["Slang", "Rare term", ""],
       "info": ["Slang", "usu. of pets"],
       "examples": [["猫だ。", "It is a cat."], ["猫", ""]]},
      {"english_definitions": []},
      {"english_definitions": ["cat", "feline"]}
    ]},
    {"senses": [{"english_definitions": ["dog"], "examples": [["犬", "A dog."]]}]}
  ])json"),
             tr);
  // Each sense gives its definitions joined by "; ", then the parts of speech and tags that have
  // no fixed label, then its info, then the English of its examples. "Slang" is sent here because
  // it also stands in info, where fixed tag labels do not apply; the tag of the same name is not
  // sent. Empty texts and the empty second sense add nothing, and the repeated definitions are
  // sent again.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"cat; feline", "noun", "Taru-adjective", "Rare term", "Slang",
                                          "usu. of pets", "It is a cat.", "cat; feline", "dog", "A dog."}));
}

TEST(BuildViewTest, ExampleTextsNotSentWithoutShowExamples) {
  RecordingTranslator tr;
  // The third argument keeps the English beside the Ukrainian and the fourth shows the examples.
  // Left out, they act as false and true.
  const auto rows = build_view(parse_entries(R"([{"slug": "猫", "senses": [
      {"english_definitions": ["cat"], "examples": [["猫だ。", "It is a cat."]]}]}])"),
                               tr, true, false);
  // Hidden examples must not cost a translation, so it is not enough that their rows are missing.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"cat"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].kind, "sense");
  EXPECT_EQ(rows[2].kind, "gap");
}

TEST(BuildViewTest, TranslatorFailurePassesOnUnchanged) {
  // A type with no base class, so the expectation fails if build_view catches the error and throws
  // one of its own instead.
  struct Boom {};
  struct ThrowingTranslator : TextTranslator {
    std::unordered_map<std::string, std::string> translate_many(const Texts&) override { throw Boom{}; }
  } tr;
  EXPECT_THROW(build_view(parse_entries(R"([{"senses": [{"english_definitions": ["cat"]}]}])"), tr), Boom);
}

TEST(BuildViewTest, LeavesEntriesUnchanged) {
  const auto entries = parse_entries(R"([{"slug": "s", "japanese": [{"word": "猫", "reading": "ねこ"}, {}],
      "jlpt": ["jlpt-n5"], "senses": [{"english_definitions": ["cat"], "examples": [["猫", "Cat."]]}]}])");
  const auto before = entries;
  RecordingTranslator tr;
  build_view(entries, tr, true);
  EXPECT_EQ(entries, before);
}

// ---- build_view: a whole entry -------------------------------------------------

TEST(BuildViewTest, FullEntryRows) {
  RecordingTranslator tr;
  // Makes one tag come back in English, so that the note below mixes a fixed label, an
  // untranslated text and a translated one.
  tr.untranslatable = {"Rare term"};
  const auto rows = build_view(parse_entries(R"([{
    "slug": "猫", "is_common": true, "jlpt": ["jlpt-n5"],
    "japanese": [{"word": "猫", "reading": "ねこ"}, {"word": "ネコ"}, {"reading": "にゃんこ"}],
    "senses": [
      {"english_definitions": ["cat"], "parts_of_speech": ["Noun", "Taru-adjective"],
       "tags": ["Usually written using kana alone", "Rare term"], "info": ["esp. pets"],
       "restrictions": ["猫", "ネコ"], "see_also": ["子猫", "猫舌"],
       "examples": [["猫がいる。", "There is a cat."]]},
      {"english_definitions": ["shamisen"], "parts_of_speech": [], "tags": null}
    ]}])"),
                               tr);
  // The first form makes the head and the later ones share a single sub row. Within a sense the
  // order is number, labels, Ukrainian, notes, see also, followed by the example pairs. The second
  // sense has an empty parts_of_speech and null tags, so it has neither a bracketed label nor a
  // note. A gap with no parts closes the entry.
  const std::vector<DisplayRow> expected = {
      {"head", {{"head", "猫"}, {"jp", "  【ねこ】"}, {"note", "   常用 / JLPT N5"}}},
      {"sub", {{"note", "他の表記: "}, {"jp", "ネコ、にゃんこ"}}},
      {"sense",
       {{"pos", "1. "},
        {"pos", "[іменник; UK(Taru-adjective)] "},
        {"uk", "UK(cat)"},
        {"note", "  (зазвичай пишеться лише кана; Rare term; UK(esp. pets); лише для: 猫、ネコ)"},
        {"note", "  → див. також: "},
        {"jp", "子猫、猫舌"}}},
      {"ex_jp", {{"jp", "猫がいる。"}}},
      {"ex_uk", {{"uk", "UK(There is a cat.)"}}},
      {"sense", {{"pos", "2. "}, {"uk", "UK(shamisen)"}}},
      {"gap", {}},
  };
  EXPECT_EQ(rows, expected);
  // Headwords, restrictions, see-also words and Japanese example sentences are shown as they are
  // and must not appear in this list.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"cat", "Taru-adjective", "Rare term", "esp. pets", "There is a cat.",
                                          "shamisen"}));
}

TEST(BuildViewTest, EntriesFollowEachOtherAndNumberingRestarts) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([
      {"slug": "a", "senses": [{"english_definitions": ["x"]}, {"english_definitions": ["y"]}]},
      {"slug": "b", "senses": [{"english_definitions": ["z"]}]},
      {"slug": "c"}])"),
                               tr);
  std::vector<std::string> shape;
  // Reduces a row to its kind and first text, for instance "sense:1. ". A gap has no parts, so the
  // check for empty keeps parts[0] from being read there.
  for (const auto& row : rows) shape.push_back(row.kind + (row.parts.empty() ? "" : ":" + row.parts[0].text));
  // Numbers start again at 1 for "b", and "c", which has no senses, still gets its head and its
  // gap.
  EXPECT_THAT(shape, ElementsAre("head:a", "sense:1. ", "sense:2. ", "gap", "head:b", "sense:1. ", "gap", "head:c",
                                 "gap"));
}

// ---- English beside Ukrainian ------------------------------------------------

TEST(BuildViewTest, KeepEnglishAddsCompanionsOnlyToDefinitionsAndExamples) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([{"slug": "猫", "senses": [
      {"english_definitions": ["cat", "puss"], "parts_of_speech": ["noun"], "tags": ["Rare term"],
       "info": ["note"], "examples": [["猫だ。", "A cat."], ["猫。", ""]]},
      {"parts_of_speech": ["Noun"]}]}])"),
                               tr, true);
  // Head, first sense, two rows for each of its two examples, second sense, gap.
  ASSERT_EQ(rows.size(), 8u);
  // The English companion repeats the joined definitions right after the Ukrainian and before the
  // notes. Labels, tags and info get none, even though they too were translated.
  EXPECT_EQ(rows[1].parts, (Parts{{"pos", "1. "},
                                  {"pos", "[UK(noun)] "},
                                  {"uk", "UK(cat; puss)"},
                                  {"en", "  ［cat; puss］"},
                                  {"note", "  (UK(Rare term); UK(note))"}}));
  EXPECT_EQ(rows[2], (DisplayRow{"ex_jp", {{"jp", "猫だ。"}}}));
  EXPECT_EQ(rows[3], (DisplayRow{"ex_uk", {{"uk", "UK(A cat.)"}, {"en", "  ［A cat.］"}}}));
  EXPECT_EQ(rows[4], (DisplayRow{"ex_jp", {{"jp", "猫。"}}}));
  // An example without English keeps its ex_uk row, so examples still come in pairs, but the row
  // has an empty text and no companion.
  EXPECT_EQ(rows[5], (DisplayRow{"ex_uk", {{"uk", ""}}}));
  EXPECT_EQ(rows[6], (DisplayRow{"sense", {{"pos", "2. "}, {"pos", "[іменник] "}, {"uk", ""}}}));
}

// Absent, null and a list holding one empty string must come out alike, since all three join to an
// empty text. Even with English kept on, no empty pair of brackets is added.
TEST(BuildViewTest, SenseWithoutDefinitionsHasEmptyUkrainianAndNoCompanion) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([{"slug": "猫", "senses": [
      {"parts_of_speech": ["Noun"]}, {"english_definitions": null}, {"english_definitions": [""]}]}])"),
                               tr, true);
  EXPECT_THAT(tr.calls, ElementsAre(Texts{}));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].parts, (Parts{{"pos", "1. "}, {"pos", "[іменник] "}, {"uk", ""}}));
  EXPECT_EQ(rows[2].parts, (Parts{{"pos", "2. "}, {"uk", ""}}));
  EXPECT_EQ(rows[3].parts, (Parts{{"pos", "3. "}, {"uk", ""}}));
}

TEST(BuildViewTest, SameEnglishInTwoSensesIsSentTwiceAndShownAlike) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([
      {"slug": "a", "senses": [{"english_definitions": ["cat"]}]},
      {"slug": "b", "senses": [{"english_definitions": ["cat"]}]}])"),
                               tr, true);
  // Repeats are left to the translator to deal with; build_view passes them on as they come.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"cat", "cat"}));
  const Parts expected{{"pos", "1. "}, {"uk", "UK(cat)"}, {"en", "  ［cat］"}};
  EXPECT_EQ(rows[1].parts, expected);
  // Each entry here takes three rows, head, sense and gap, so the sense of the second entry is row
  // 4.
  EXPECT_EQ(rows[4].parts, expected);
}

TEST(BuildViewTest, UntranslatedTextsShowInEnglish) {
  RecordingTranslator tr;
  tr.untranslatable = {"cat", "noun"};
  const auto rows = build_view(parse_entries(R"([{"senses": [
      {"english_definitions": ["cat"], "parts_of_speech": ["noun"]}]}])"),
                               tr, true);
  // The third value of the uk part is true because the answer equals the English that was sent.
  // The label "noun" came back unchanged too, but no such mark is set on its pos part. The
  // companion still follows, although it repeats the same word.
  EXPECT_EQ(rows[1].parts, (Parts{{"pos", "1. "}, {"pos", "[noun] "}, {"uk", "cat", true}, {"en", "  ［cat］"}}));
  // Said so on the part, for whoever keeps it: a translated gloss is not.
  const auto translated = build_view(parse_entries(R"([{"senses": [{"english_definitions": ["dog"]}]}])"), tr);
  EXPECT_EQ(translated[1].parts[1], (RowPart{"uk", "UK(dog)", false}));
}

// ---- Headword and other forms --------------------------------------------------

struct HeadCase {
  const char* name;
  std::string entry;
  // Compared whole, so an unexpected reading or badge part fails the case as well.
  DisplayRow head;
  std::optional<DisplayRow> sub;  // the row right after the head, when it is a sub row
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class HeadRowTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadRowTest, Rows) {
  RecordingTranslator tr;
  const auto rows = build_view({parse_entry(GetParam().entry)}, tr);
  // Even an empty entry gives a head and a gap, so rows[1] can be read in both branches below.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], GetParam().head);
  if (GetParam().sub) {
    EXPECT_EQ(rows[1], *GetParam().sub);
  } else {
    // Only the kind is checked, because the row after the head depends on the rest of the entry.
    EXPECT_NE(rows[1].kind, "sub");
  }
}

// The headword is the first form's word, then its reading, then the slug, and finally an empty
// text; null and empty both count as missing. The reading is shown in brackets only when a word
// stands before it. Further forms are joined by 、 and the empty ones are dropped, but a sub row
// remains even if that leaves no text, as in OnlyEmptyFurtherForm. Badges follow three spaces,
// with 常用 first and then the levels in their given order, joined by " / ".
const HeadCase HEAD_CASES[] = {
    {"WordAndReading", R"({"slug": "s", "japanese": [{"word": "猫", "reading": "ねこ"}]})",
     {"head", {{"head", "猫"}, {"jp", "  【ねこ】"}}}, std::nullopt},
    {"ReadingOnly", R"({"slug": "s", "japanese": [{"reading": "ねこ"}]})", {"head", {{"head", "ねこ"}}}, std::nullopt},
    {"WordOnly", R"({"slug": "s", "japanese": [{"word": "猫", "reading": ""}]})", {"head", {{"head", "猫"}}},
     std::nullopt},
    {"EmptyWordFallsToReading", R"({"japanese": [{"word": "", "reading": "ねこ"}]})", {"head", {{"head", "ねこ"}}},
     std::nullopt},
    {"NullWordAndReadingFallToSlug", R"({"slug": "neko", "japanese": [{"word": null, "reading": null}]})",
     {"head", {{"head", "neko"}}}, std::nullopt},
    {"NoJapaneseShowsSlug", R"({"slug": "neko"})", {"head", {{"head", "neko"}}}, std::nullopt},
    {"NullJapanese", R"({"slug": "neko", "japanese": null})", {"head", {{"head", "neko"}}}, std::nullopt},
    {"EmptyJapanese", R"({"slug": "neko", "japanese": []})", {"head", {{"head", "neko"}}}, std::nullopt},
    {"NothingAtAll", R"({})", {"head", {{"head", ""}}}, std::nullopt},
    {"FurtherForms",
     R"({"japanese": [{"word": "猫", "reading": "ねこ"}, {"word": "ネコ", "reading": "ねこ"}, {"word": "貓"},
        {"reading": "にゃんこ"}, {}, {"word": "", "reading": ""}]})",
     {"head", {{"head", "猫"}, {"jp", "  【ねこ】"}}},
     DisplayRow{"sub", {{"note", "他の表記: "}, {"jp", "ネコ【ねこ】、貓、にゃんこ"}}}},
    {"OnlyEmptyFurtherForm", R"({"japanese": [{"word": "猫"}, {}]})", {"head", {{"head", "猫"}}},
     DisplayRow{"sub", {{"note", "他の表記: "}, {"jp", ""}}}},
    {"NotCommonNoJlpt", R"({"slug": "s", "is_common": false, "jlpt": []})", {"head", {{"head", "s"}}},
     std::nullopt},
    {"NullBadgeFields", R"({"slug": "s", "is_common": null, "jlpt": null})", {"head", {{"head", "s"}}},
     std::nullopt},
    {"CommonOnly", R"({"slug": "s", "is_common": true})", {"head", {{"head", "s"}, {"note", "   常用"}}},
     std::nullopt},
    {"BadgesInOrder", R"({"slug": "s", "is_common": true, "jlpt": ["jlpt-n5", "jlpt-n3"]})",
     {"head", {{"head", "s"}, {"note", "   常用 / JLPT N5 / JLPT N3"}}}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Forms, HeadRowTest, ::testing::ValuesIn(HEAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One jlpt string and the badge expected for it, without the three spaces that come before it in
// the row.
struct BadgeCase {
  const char* name;
  std::string level;
  std::string badge;
};

void PrintTo(const BadgeCase& c, std::ostream* os) { *os << c.name; }

class JlptBadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(JlptBadgeTest, Badge) {
  RecordingTranslator tr;
  // The level is placed in an array of one item, because build_view rejects a jlpt value that is a
  // plain string.
  DictionaryEntry entry = {{"slug", "s"}, {"jlpt", {GetParam().level}}};
  const auto rows = build_view({entry}, tr);
  // The entry is not marked common, so the last part of the head holds this badge alone. With an
  // empty level that part is still there and holds just the three spaces.
  EXPECT_EQ(rows[0].parts.back(), (RowPart{"note", "   " + GetParam().badge}));
}

const BadgeCase BADGE_CASES[] = {
    {"Usual", "jlpt-n5", "JLPT N5"},
    {"OnlyOneDigitTaken", "jlpt-n12", "JLPT N1"},
    {"FirstNWithDigitWins", "nn3n4", "JLPT N3"},
    {"UpperCaseNIgnored", "JLPT-N2", "JLPT-N2"},
    {"NoDigitAfterN", "jlpt-n", "jlpt-n"},
    {"DigitNotRightAfterN", "n-5", "n-5"},
    {"FullWidthDigit", "jlpt-n\uff15", "JLPT N\uff15"},
    {"ArabicIndicDigit", "n\u0663", "JLPT N\u0663"},
    {"SuperscriptIsNotDecimal", "jlpt-n\u00b2", "jlpt-n\u00b2"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Levels, JlptBadgeTest, ::testing::ValuesIn(BADGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Sense rows ------------------------------------------------------------------

TEST(BuildViewTest, NotesOrderTagsThenInfoThenRestrictions) {
  RecordingTranslator tr;
  // The three lists are written in the reverse of the order they must be shown in, so a result
  // that followed the JSON would fail.
  const auto rows = build_view(parse_entries(R"([{"senses": [{
      "english_definitions": ["to eat"],
      "restrictions": ["食べる", "喰べる"],
      "info": ["Slang", "humble"],
      "tags": ["Proverb", "Rare term", "Humble (kenjougo) language"]}]}])"),
                               tr);
  // The two tags with fixed labels are missing here, while "Slang" is present because it comes
  // from info.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"to eat", "Rare term", "Slang", "humble"}));
  EXPECT_EQ(rows[1].parts.back(),
            (RowPart{"note", "  (прислів’я; UK(Rare term); скромна мова (кенйоґо); UK(Slang); UK(humble); "
                             "лише для: 食べる、喰べる)"}));
}

TEST(BuildViewTest, RestrictionsAloneMakeANote) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([{"senses": [{"restrictions": ["猫"]}]}])"), tr);
  // A note does not depend on tags or info: restrictions by themselves are enough to open the
  // brackets.
  EXPECT_EQ(rows[1].parts, (Parts{{"pos", "1. "}, {"uk", ""}, {"note", "  (лише для: 猫)"}}));
}

TEST(BuildViewTest, SeeAlsoParts) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([{"senses": [
      {"english_definitions": ["cat"], "tags": ["Slang"], "see_also": ["犬", "子猫 こねこ"]},
      {"english_definitions": ["cat"], "see_also": []}]}])"),
                               tr);
  // The arrow text and the words are separate parts, so the Japanese keeps its own style. An item
  // with a space in it, such as 子猫 こねこ, is shown whole.
  EXPECT_EQ(rows[1].parts, (Parts{{"pos", "1. "},
                                  {"uk", "UK(cat)"},
                                  {"note", "  (сленг)"},
                                  {"note", "  → див. також: "},
                                  {"jp", "犬、子猫 こねこ"}}));
  // An empty see_also adds neither the arrow nor an empty word list.
  EXPECT_EQ(rows[2].parts, (Parts{{"pos", "2. "}, {"uk", "UK(cat)"}}));
}

TEST(BuildViewTest, LabelsUseFixedLabelsOrUkrainian) {
  RecordingTranslator tr;
  // The delimiter is needed again because several labels end in a bracket followed by a quote.
  const auto rows = build_view(parse_entries(R"json([{"senses": [{"english_definitions": ["x"],
      "parts_of_speech": ["Godan verb with 'u' ending (special class)", "Transitive verb", "I-adjective (keiyoushi)",
                          "Noun - used as a suffix", "No-adjective"]}]}])json"),
                               tr);
  // Only one of the five labels is unknown to pos_uk. The definition goes first although the
  // labels stand before it in the row.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"x", "Noun - used as a suffix"}));
  EXPECT_EQ(rows[1].parts[1],
            (RowPart{"pos", "[дієслово godan на «u» (special class); перехідне дієслово; і-прикметник (кейойші); "
                            "UK(Noun - used as a suffix); но-прикметник] "}));
}

TEST(BuildViewTest, ExamplesFollowTheirSense) {
  const auto entries = parse_entries(R"([{"slug": "猫", "senses": [
      {"english_definitions": ["cat"], "examples": [["猫だ。", "It's a cat."], ["猫が好き。", "I like cats."]]},
      {"english_definitions": ["girl"], "examples": []},
      {"english_definitions": ["geisha"], "examples": [["猫を呼ぶ。", "Call a geisha."]]}]}])");
  RecordingTranslator shown;
  std::vector<std::string> kinds;
  // The loop may run over the returned vector directly, since a range-based for keeps that
  // temporary alive until it ends.
  for (const auto& row : build_view(entries, shown)) kinds.push_back(row.kind);
  EXPECT_THAT(kinds, ElementsAre("head", "sense", "ex_jp", "ex_uk", "ex_jp", "ex_uk", "sense", "sense", "ex_jp",
                                 "ex_uk", "gap"));
  const auto rows = build_view(entries, shown);
  // Rows 2 and 3 are the first example pair, so the second pair of the same sense is at 4 and 5.
  EXPECT_EQ(rows[4], (DisplayRow{"ex_jp", {{"jp", "猫が好き。"}}}));
  EXPECT_EQ(rows[5], (DisplayRow{"ex_uk", {{"uk", "UK(I like cats.)"}}}));

  RecordingTranslator hidden;
  // The list is used again, and without this the kinds of the first run would stay in front of the
  // new ones.
  kinds.clear();
  for (const auto& row : build_view(entries, hidden, true, false)) kinds.push_back(row.kind);
  EXPECT_THAT(kinds, ElementsAre("head", "sense", "sense", "sense", "gap"));
  EXPECT_THAT(hidden.calls, ElementsAre(Texts{"cat", "girl", "geisha"}));
}

// ---- Malformed entries ---------------------------------------------------------

struct MalformedCase {
  const char* name;
  std::string entry;
  // A piece of the message, not all of it. The tables below use it to fix the place of the fault,
  // the type found and sometimes the type expected.
  std::string message_part;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedEntryTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedEntryTest, FailsClearlyBeforeTranslating) {
  RecordingTranslator tr;
  // A valid entry goes first, so the message must say "entry 2". That shows that entries are
  // counted from 1 and that the number is not fixed.
  const std::vector<DictionaryEntry> entries = {parse_entry(R"({"slug": "ok", "senses": []})"),
                                                parse_entry(GetParam().entry)};
  try {
    build_view(entries, tr);
    // Reached only if build_view returns. An exception of another type is not caught here and
    // fails the test as well.
    ADD_FAILURE() << "no failure";
  } catch (const VelmoriError& e) {
    EXPECT_EQ(e.kind(), "ValueError");
    EXPECT_THAT(e.what(), HasSubstr("entry 2"));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message_part));
  }
  // The good first entry must not have been sent either: the check of all entries comes before the
  // single translation call.
  EXPECT_TRUE(tr.calls.empty());
}

// Entries and senses are numbered from 1 but items inside a field from 0, so the second sense is
// "sense 2" while the second definition is english_definitions[1]. A null senses is an error,
// unlike null in the lists inside a sense. An example must be an array of exactly two strings;
// one, three, a null member or an object are refused with the same message. The slug case has no
// japanese, which is what makes the slug needed and its type matter.
const MalformedCase MALFORMED_CASES[] = {
    {"EntryNotObject", R"(["猫"])", "entry 2 is an array, expected an object"},
    {"NullSenses", R"({"senses": null})", "entry 2: senses is null, expected an array"},
    {"SensesNotArray", R"({"senses": {"english_definitions": ["x"]}})", "senses is an object"},
    {"SenseNotObject", R"({"senses": [{}, "cat"]})", "entry 2, sense 2 is a string, expected an object"},
    {"SenseNull", R"({"senses": [null]})", "entry 2, sense 1 is null"},
    {"DefinitionNotString", R"({"senses": [{"english_definitions": ["cat", 3]}]})",
     "english_definitions[1] is a number, expected a string"},
    {"DefinitionsNotArray", R"({"senses": [{"english_definitions": "cat"}]})", "english_definitions is a string"},
    {"LabelNotString", R"({"senses": [{"parts_of_speech": [null]}]})", "parts_of_speech[0] is null"},
    {"TagNotString", R"({"senses": [{"tags": [["Slang"]]}]})", "entry 2, sense 1: tags[0] is an array"},
    {"InfoNotString", R"({"senses": [{"info": [true]}]})", "info[0] is a boolean"},
    {"RestrictionNotString", R"({"senses": [{"restrictions": [{}]}]})", "restrictions[0] is an object"},
    {"SeeAlsoNotArray", R"({"senses": [{"see_also": 1}]})", "see_also is a number"},
    {"ExampleTooShort", R"({"senses": [{"examples": [["猫"]]}]})", "examples[0] is not a pair of strings"},
    {"ExampleTooLong", R"({"senses": [{"examples": [["a", "b"], ["猫", "cat", "x"]]}]})",
     "examples[1] is not a pair of strings"},
    {"ExampleNotStrings", R"({"senses": [{"examples": [["猫", null]]}]})", "examples[0] is not a pair of strings"},
    {"ExampleAsObject", R"({"senses": [{"examples": [{"jp": "猫", "en": "cat"}]}]})",
     "examples[0] is not a pair of strings"},
    {"ExamplesNotArray", R"({"senses": [{"examples": "猫"}]})", "examples is a string"},
    {"FormNotObject", R"({"japanese": [{"word": "猫"}, "ネコ"]})", "entry 2, japanese[1] is a string, expected an object"},
    {"JapaneseNotArray", R"({"japanese": {"word": "猫"}})", "japanese is an object"},
    {"WordNotString", R"({"japanese": [{"word": 1}]})", "word is a number"},
    {"FurtherReadingNotString", R"({"japanese": [{"word": "猫"}, {"reading": []}]})", "reading is an array"},
    {"SlugNotStringWhenNeeded", R"({"slug": 7})", "slug is a number"},
    {"CommonNotBoolean", R"({"is_common": "yes"})", "is_common is a string"},
    {"JlptNotArray", R"({"jlpt": "jlpt-n5"})", "jlpt is a string"},
    {"JlptItemNotString", R"({"jlpt": [5]})", "jlpt[0] is a number"},
};

INSTANTIATE_TEST_SUITE_P(Fields, MalformedEntryTest, ::testing::ValuesIn(MALFORMED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuildViewTest, AbsentSensesAndNullArraysCountAsEmpty) {
  RecordingTranslator tr;
  // Senses may be left out but not be null, whereas the lists inside a sense may be null. English
  // is kept on here to show that null definitions and null examples add no companion and no rows.
  const auto rows = build_view(parse_entries(R"([{"slug": "猫"},
      {"slug": "犬", "senses": [{"english_definitions": null, "parts_of_speech": null, "tags": null, "info": null,
       "restrictions": null, "see_also": null, "examples": null}]}])"),
                               tr, true);
  const std::vector<DisplayRow> expected = {
      {"head", {{"head", "猫"}}},
      {"gap", {}},
      {"head", {{"head", "犬"}}},
      {"sense", {{"pos", "1. "}, {"uk", ""}}},
      {"gap", {}},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_THAT(tr.calls, ElementsAre(Texts{}));
}

// The slug is only a fallback for the headword, so its wrong type does not matter while the first
// form has a word or a reading. The same slug without any form is an error.
TEST(BuildViewTest, SlugOfOtherTypeIgnoredWhenFormHasText) {
  RecordingTranslator tr;
  const auto rows = build_view(parse_entries(R"([{"slug": 7, "japanese": [{"reading": "ねこ"}]}])"), tr);
  EXPECT_EQ(rows[0], (DisplayRow{"head", {{"head", "ねこ"}}}));
}

}  // namespace

namespace {

// ---- How an inflected keyword led to an entry, and a split text's words ------

TEST(BuildViewTest, FoundAsLineFollowsTheHeadwordRowsWithItsFixedLabel) {
  RecordingTranslator tr;
  // Three cases in one list: a label with further forms present, an empty label, and no _found_as
  // at all. The last must not give a found row.
  const auto rows = build_view(parse_entries(R"([
    {"japanese": [{"word": "食べる", "reading": "たべる"}, {"word": "喰べる"}],
     "_found_as": {"keyword": "たべました", "form": "ввічлива форма, минулий час"},
     "senses": [{"english_definitions": ["to eat"]}]},
    {"japanese": [{"reading": "たべる"}], "_found_as": {"keyword": "たべた", "form": ""}, "senses": []},
    {"japanese": [{"word": "食う", "reading": "くう"}], "senses": []}])"),
                               tr, true);
  // The found row comes after the sub row when there is one, otherwise straight after the head.
  // Its right side repeats the headword as shown, so the second entry, which has only a reading,
  // puts たべる there. The colon belongs to the label part and disappears with it.
  const std::vector<DisplayRow> expected = {
      {"head", {{"head", "食べる"}, {"jp", "  【たべる】"}}},
      {"sub", {{"note", "他の表記: "}, {"jp", "喰べる"}}},
      {"found", {{"jp", "たべました"}, {"note", " → "}, {"jp", "食べる"}, {"note", ": ввічлива форма, минулий час"}}},
      {"sense", {{"pos", "1. "}, {"uk", "UK(to eat)"}, {"en", "  ［to eat］"}}},
      {"gap", {}},
      // No label: the keyword and the headword alone, no colon.
      {"head", {{"head", "たべる"}}},
      {"found", {{"jp", "たべた"}, {"note", " → "}, {"jp", "たべる"}}},
      {"gap", {}},
      {"head", {{"head", "食う"}, {"jp", "  【くう】"}}},
      {"gap", {}},
  };
  EXPECT_EQ(rows, expected);
  // The label, the keyword and the headword are never sent.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"to eat"}));
}

TEST(BuildViewTest, MalformedFoundAsFailsBeforeTranslating) {
  // In turn: not an object, a keyword that is not a string, and a form that is an array. The
  // message must name the entry and the _found_as field in each case.
  for (const char* entry : {R"({"_found_as": "たべました"})", R"({"_found_as": {"keyword": 1}})",
                            R"({"_found_as": {"keyword": "た", "form": ["past"]}})"}) {
    // A new translator for every entry, so that the check for no calls covers that entry alone.
    RecordingTranslator tr;
    try {
      build_view({parse_entry(entry)}, tr);
      ADD_FAILURE() << "no failure for " << entry;
    } catch (const VelmoriError& e) {
      EXPECT_EQ(e.kind(), "ValueError");
      EXPECT_THAT(e.what(), HasSubstr("entry 1, _found_as")) << entry;
    }
    EXPECT_TRUE(tr.calls.empty());
  }
}

// The local dictionary gives its labels' Ukrainian with its entries, and a name's romanised
// form as it is: shown so, never sent. A service's entries carry none of these fields.
TEST(BuildViewTest, UkrainianGivenWithAnEntryIsShownAndNotSent) {
  RecordingTranslator tr;
  // _pos_uk, _tags_uk and _info_uk run parallel to the English lists. They are used only if the
  // lengths agree: two labels with two translations in the first entry are taken, but two with one
  // in the third are not, nor is one tag with an empty list. The whole list is then passed over,
  // not just the missing item, and the usual path of fixed label or translator applies.
  const auto rows = build_view(parse_entries(R"([
    {"japanese": [{"word": "行く", "reading": "いく"}],
     "senses": [{"english_definitions": ["to go"], "parts_of_speech": ["Godan verb - Iku/Yuku special class", "Noun"],
                 "_pos_uk": ["дієслово ґодан на «ку», особливий клас 行く", "іменник"],
                 "tags": ["Derogatory"], "_tags_uk": ["зневажливе"],
                 "info": ["fre:"], "_info_uk": ["з французької"]}]},
    {"japanese": [{"word": "田中", "reading": "たなか"}],
     "senses": [{"english_definitions": ["Tanaka"], "parts_of_speech": ["Place", "Family or surname"],
                 "_pos_uk": ["назва місця", "прізвище"], "_definitions_uk": "Tanaka"}]},
    {"japanese": [{"word": "犬"}],
     "senses": [{"english_definitions": ["dog"], "parts_of_speech": ["Noun", "Temporal noun"], "_pos_uk": ["іменник"],
                 "tags": ["Sensitive"], "_tags_uk": []}]}])"),
                               tr, true);
  // A given _definitions_uk fills the uk part as it stands, and no English companion follows it
  // although English is kept on. The ordinary definitions of the other two entries do get one.
  const std::vector<DisplayRow> expected = {
      {"head", {{"head", "行く"}, {"jp", "  【いく】"}}},
      {"sense", {{"pos", "1. "}, {"pos", "[дієслово ґодан на «ку», особливий клас 行く; іменник] "}, {"uk", "UK(to go)"},
                 {"en", "  ［to go］"}, {"note", "  (зневажливе; з французької)"}}},
      {"gap", {}},
      {"head", {{"head", "田中"}, {"jp", "  【たなか】"}}},
      {"sense", {{"pos", "1. "}, {"pos", "[назва місця; прізвище] "}, {"uk", "Tanaka"}}},
      {"gap", {}},
      // Arrays that do not match what they stand for are not taken.
      {"head", {{"head", "犬"}}},
      {"sense", {{"pos", "1. "}, {"pos", "[іменник; UK(Temporal noun)] "}, {"uk", "UK(dog)"}, {"en", "  ［dog］"},
                 {"note", "  (UK(Sensitive))"}}},
      {"gap", {}},
  };
  EXPECT_EQ(rows, expected);
  // Nothing from the second entry is sent. From the third, "Noun" has a fixed label, so just the
  // definition, the other label and the tag remain.
  EXPECT_THAT(tr.calls, ElementsAre(Texts{"to go", "dog", "Temporal noun", "Sensitive"}));
}

TEST(SplitRowTest, WordsBetweenSeparatorsAfterTheLabel) {
  // The separator is a note part between words, so three words need two of them and a single word
  // needs none.
  EXPECT_EQ(split_row({"今日", "は", "いい"}),
            (DisplayRow{"split",
                        {{"note", SPLIT_LABEL}, {"jp", "今日"}, {"note", "\u00A0｜ "}, {"jp", "は"}, {"note", "\u00A0｜ "},
                         {"jp", "いい"}}}));
  EXPECT_EQ(split_row({"猫"}), (DisplayRow{"split", {{"note", SPLIT_LABEL}, {"jp", "猫"}}}));
}

TEST(SplitRowTest, PunctuationIsPlainTextBesideItsWord) {
  // Copied to a std::string so that it can fill the parts below and be searched at the end.
  const std::string bar = SPLIT_SEPARATOR;
  // A bar stands only where a new word group begins. Closing marks and further punctuation join
  // the group on their left, and an opening bracket starts a group that the next word completes.
  // Each input item stays one part: "！？" is not broken up, and "…" after it follows without a bar.
  const struct {
    std::vector<std::string> words;
    std::vector<RowPart> parts;  // after the label
  } cases[] = {
      {{"今日", "は", "、", "猫", "。"},
       {{"jp", "今日"}, {"note", bar}, {"jp", "は"}, {"punct", "、"}, {"note", bar}, {"jp", "猫"}, {"punct", "。"}}},
      // An opening bracket goes with the word after it, a closing one with the word before.
      {{"「", "猫", "」", "が", "好き"},
       {{"punct", "「"}, {"jp", "猫"}, {"punct", "」"}, {"note", bar}, {"jp", "が"}, {"note", bar}, {"jp", "好き"}}},
      {{"犬", "！？", "…", "猫"},
       {{"jp", "犬"}, {"punct", "！？"}, {"punct", "…"}, {"note", bar}, {"jp", "猫"}}},
      // A long vowel mark and a repeat mark are letters of words.
      {{"ラーメン", "々"}, {{"jp", "ラーメン"}, {"note", bar}, {"jp", "々"}}},
  };
  for (const auto& c : cases) {
    // The label comes first in every split row, so it is added here instead of being repeated in
    // each case.
    std::vector<RowPart> expected{{"note", SPLIT_LABEL}};
    expected.insert(expected.end(), c.parts.begin(), c.parts.end());
    // Prints the first word of the failing case, because the cases have no names. Only the parts
    // are compared; the row's kind is covered by the test above.
    EXPECT_EQ(split_row(c.words).parts, expected) << c.words.front();
  }
  // The bar is glued to the word before it: a line may break only after it.
  EXPECT_EQ(bar.rfind("\u00A0", 0), 0u);
  // An ordinary space must come last, since that is the place where a line is allowed to break.
  EXPECT_EQ(bar.back(), ' ');
}

}  // namespace

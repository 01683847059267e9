/*
 * Checks the path from raw EDICT bytes to senses: EUC-JP is decoded to UTF-8, a line is split into
 * word, reading and glosses, and the glosses become senses with labels and tags. The decoder is
 * measured against ICU over the whole code range, while the parsers are held to small written
 * cases. The last test joins the parser to the deinflection classes, which tell which inflections
 * a dictionary entry allows.
 */
#include "local_dictionary/deinflection.h"
#include "local_dictionary/edict_codes.h"
#include "local_dictionary/edict_parser.h"

#include "support/fake_server.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

namespace {

using edict::parse_senses;

TEST(DecodeEucJp, MatchesIcuForEveryKindOfCharacter) {
  // JIS X 0208 (kana, kanji, full-width), half-width katakana, JIS X 0212 and ASCII.
  const std::string utf8 = "犬 [いぬ] /(n) dog/ カタカナ ＣＤ ｶﾀｶﾅ 丂 ～";
  // The bytes come from a separate encoder, so the check does not rest on the decoder's own table.
  const std::string euc = encode_as(utf8, "EUC-JP");
  EXPECT_EQ(edict::decode_euc_jp(euc), utf8);
}

// The table is taken from one conversion of a whole plane; each code must still decode as
// ICU decodes it alone.
TEST(DecodeEucJp, EveryTwoAndThreeByteCodeAsIcuDecodesIt) {
  int compared = 0;
  // No lead byte gives the two-byte codes of JIS X 0208, and 0x8F the three-byte codes of JIS X
  // 0212. Each has 94 rows of 94 cells, 17,672 codes in all.
  for (int lead : {0, 0x8F})
    for (int row = 0xA1; row <= 0xFE; ++row)
      for (int cell = 0xA1; cell <= 0xFE; ++cell) {
        std::string euc;
        if (lead) euc += static_cast<char>(lead);
        euc += static_cast<char>(row);
        euc += static_cast<char>(cell);
        char out[16];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_convert("UTF-8", "EUC-JP", out, sizeof out, euc.data(),
                                       static_cast<int32_t>(euc.size()), &status);
        // A failed conversion becomes an empty string, which the next check skips.
        const std::string icu(out, U_SUCCESS(status) ? n : 0);
        // Codes ICU cannot map come back as its substitutes; ours is one U+FFFD.
        if (icu.empty() || icu == "\x1A" || icu.find("\xEF\xBF\xBD") != std::string::npos) continue;
        EXPECT_EQ(edict::decode_euc_jp(euc), icu) << std::hex << lead << " " << row << " " << cell;
        ++compared;
      }
  // Shows that the skips above did not swallow the comparison: over 12,000 of the 17,672 codes
  // must really have been compared.
  EXPECT_GT(compared, 12000);
}

TEST(DecodeEucJp, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(edict::decode_euc_jp("a\xA4"), "a\xEF\xBF\xBD");          // cut pair
  // The byte after the bad lead is ordinary ASCII and must survive. The expected literal is split
  // because A is a hex digit and would otherwise be read as part of \xBD.
  EXPECT_EQ(edict::decode_euc_jp("\x8E\x41"), "\xEF\xBF\xBD" "A");     // bad half-width kana
  // Neither byte can start a character, so each gets its own replacement. The cut three-byte code
  // below also gives one for each byte.
  EXPECT_EQ(edict::decode_euc_jp("\xFF\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(edict::decode_euc_jp("\x8F\xA1"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ParseLine, ReadsWordReadingGlossesAndMarks) {
  edict::LineParts line;
  // The (P) mark at the end leaves the glosses and shows up as the common flag instead.
  ASSERT_TRUE(edict::parse_line("食べる [たべる] /(v1,vt) (1) to eat/(P)/", line));
  EXPECT_EQ(line.word, "食べる");
  EXPECT_EQ(line.reading, "たべる");
  EXPECT_EQ(line.glosses, "(v1,vt) (1) to eat/");
  EXPECT_TRUE(line.common);
  EXPECT_FALSE(line.irregular);

  // Reuses the same LineParts on purpose: common must fall back to false and irregular must rise,
  // so parse_line has to reset what the last line set. The trailing \r of a Windows line end is
  // dropped as well.
  ASSERT_TRUE(edict::parse_line("うず高い [うずたかい] /(iK) (adj-i) (uk) piled up high/\r", line));
  EXPECT_EQ(line.glosses, "(adj-i) (uk) piled up high/");
  EXPECT_TRUE(line.irregular);
  EXPECT_FALSE(line.common);

  ASSERT_TRUE(edict::parse_line("ワンコ /(n) dog/", line));
  EXPECT_EQ(line.word, "ワンコ");
  // The reading of the line before must not linger when a word has none.
  EXPECT_EQ(line.reading, "");

  // Refused in turn: an empty line, no word, no glosses, an unclosed reading, no slash before the
  // glosses, and nothing after the reading.
  for (const char* bad : {"", " /x/", "犬", "犬 [いぬ /x/", "犬 [いぬ] x/", "犬 [いぬ]"})
    EXPECT_FALSE(edict::parse_line(bad, line)) << bad;
}

// Flattens the senses into text with one line each, so a single comparison covers labels, tags,
// glosses and their order, and a failure prints all of them. References are added only when there
// are some.
std::string dump(const std::vector<edict::Sense>& senses) {
  std::string out;
  for (const auto& s : senses) {
    out += "[";
    for (auto p : s.parts_of_speech) out += std::string(p) + ";";
    out += "] {";
    for (auto t : s.tags) out += std::string(t) + ";";
    out += "} ";
    for (const auto& g : s.glosses) out += g + "|";
    if (!s.see_also.empty()) {
      out += " see:";
      for (const auto& x : s.see_also) out += x + ",";
    }
    out += "\n";
  }
  return out;
}

struct SenseCase {
  const char* name;
  const char* glosses;
  const char* senses;
};

class ParseSensesTest : public testing::TestWithParam<SenseCase> {};

TEST_P(ParseSensesTest, GivesSensesLabelsAndTags) { EXPECT_EQ(dump(parse_senses(GetParam().glosses)), GetParam().senses); }

// A gloss without a number belongs to the sense before it, so "rat" joins "squealer". Brackets
// count as codes only when every code in them is known: "(n,qq)" stays text although n is known. A
// dialect mark at the head of a later gloss stays text too, while a reference is collected from
// there. In the cut line, (v1) still opens a second sense and the unfinished "(2" is kept as its
// gloss.
INSTANTIATE_TEST_SUITE_P(
    Senses, ParseSensesTest,
    testing::Values(
        SenseCase{"numbered", "(n) (1) dog (Canis)/(n) (2) (derog) (uk) squealer/rat/(n-pref) (3) counterfeit/",
                  "[Noun;] {} dog (Canis)|\n"
                  "[Noun;] {Derogatory;Usually written using kana alone;} squealer|rat|\n"
                  "[Noun, used as a prefix;] {} counterfeit|\n"},
        SenseCase{"one sense", "(exp,n) (food) chili oil, etc./",
                  "[Expression;Noun;] {Food, cooking;} chili oil, etc.|\n"},
        SenseCase{"verb classes", "(v5k-s,vi) to go/(v1,vt) (2) to eat/(vk) (3) to come/(vs,adj-na,adv-to) (4) x/",
                  "[Godan verb - Iku/Yuku special class;Intransitive verb;] {} to go|\n"
                  "[Ichidan verb;Transitive verb;] {} to eat|\n"
                  "[Kuru verb - special class;] {} to come|\n"
                  "[Suru verb;Na-adjective (keiyodoshi);Adverb taking the 'to' particle;] {} x|\n"},
        SenseCase{"usage codes take the label table's names",
                  "(n) (abbr) (arch) (col) (sl) (hon) (hum) (pol) (on-mim) (vulg) (fam) (male) (fem) (id) (proverb) (obs) x/",
                  "[Noun;] {Abbreviation;Archaism;Colloquialism;Slang;Honorific or respectful (sonkeigo) language;"
                  "Humble (kenjougo) language;Polite (teineigo) language;Onomatopoeic or mimetic word;"
                  "Vulgar expression or word;Familiar language;Male term or language;Female term or language;"
                  "Idiomatic expression;Proverb;Obsolete term;} x|\n"},
        SenseCase{"fields and dialects", "(n) (comp) (Buddh) (ksb:) x/",
                  "[Noun;] {Computing;Buddhism;Kansai-ben;} x|\n"},
        SenseCase{"unknown codes and plain brackets stay text", "(n) (xyz) thing/(seem)/(n,qq) other/(seed oil plant) rape/",
                  "[Noun;] {} (xyz) thing|(seem)|(n,qq) other|(seed oil plant) rape|\n"},
        SenseCase{"see also", "(n,adj-no) (See 猫を被る, 猫かぶり) feigned innocence/(ksb:) wolf/(See 犬)/",
                  "[Noun;No-adjective;] {} feigned innocence|(ksb:) wolf| see:猫を被る,猫かぶり,犬,\n"},
        SenseCase{"unnumbered then numbered", "(adv) (uk) so/really/(int) (2) really?/",
                  "[Adverb;] {Usually written using kana alone;} so|really|\n[Interjection;] {} really?|\n"},
        SenseCase{"sequence mark and common mark", "(n) x/(P)/EntL1234560X/", "[Noun;] {} x|\n"},
        SenseCase{"a cut line keeps what it has", "(n) (1) x/(v1) (2", "[Noun;] {} x|\n[Ichidan verb;] {} (2|\n"},
        SenseCase{"nothing", "", ""}),
    [](const testing::TestParamInfo<SenseCase>& info) {
      std::string name = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, so "verb classes"
      // becomes "verb_classes". The cast matters because isalnum is undefined for negative char
      // values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(WordClasses, ComeFromEveryPartOfSpeech) {
  using namespace deinflection;
  using edict::word_classes;
  // The classes of all senses are joined into one mask, so an entry with a v1 sense and a v5k-s
  // sense allows both ways of inflecting.
  EXPECT_EQ(word_classes("(v1,vt) (1) to eat/(v5k-s) (2) x/"), V1 | V5K_S);
  EXPECT_EQ(word_classes("(n,vs) study/"), VS);
  EXPECT_EQ(word_classes("(adj-i) high/"), ADJ_I);
  EXPECT_EQ(word_classes("(prt) and/"), PARTICLE);
  // A code counts only in the brackets that open a gloss. Here (v1) follows text, and the noun
  // code gives no class, so nothing is left.
  EXPECT_EQ(word_classes("(n) text (v1)/"), 0u);
}

}  // namespace

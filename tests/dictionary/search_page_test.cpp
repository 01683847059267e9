/*
 * Checks how an HTML dictionary page becomes blocks, senses and pairs of Japanese and English
 * sentences. The input is either a saved page read by fixture or markup put together by small
 * builders: sentence goes into wrapper, wrapper into block, and block into page. The result of
 * parse_word_page is turned into text by dump and compared as a whole, so order, omissions and
 * repeats all count. A table holds the irregular markup, and separate tests cover empty input,
 * charset declarations, deep nesting and the pairing of sentences with translations.
 */
#include "dictionary/search_page.h"

#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Blocks as readable lines, so a failing comparison shows what was parsed.
std::string dump(const std::vector<ExampleBlock>& blocks) {
  // A key is printed in brackets, a definition is indented by two spaces and a pair by four. A
  // block whose used flag is set gets an extra word, and no expected text contains it, so the
  // comparisons also require the flag to be false after parsing.
  std::string out;
  for (const auto& block : blocks) {
    out += "[" + block.key + "]" + (block.used ? " used" : "") + "\n";
    for (const auto& sense : block.senses) {
      out += "  def: " + sense.def + "\n";
      for (const auto& pair : sense.examples) out += "    " + pair.jp + " | " + pair.en + "\n";
    }
  }
  return out;
}

std::string fixture(const std::string& name) {
  // The directory is a macro that the build must define as a string literal.
  return read_text_file(std::string(VELMORI_FIXTURES_DIR) + "/" + name);
}

std::string page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body +
         "</body></html>";
}

std::string representation(const std::string& key) {
  // The "x" stands where the reading of the word would be. It must not show up in a key, so each
  // test that uses this builder also checks that readings are skipped.
  return "<div class=\"concept_light-representation\"><span class=\"furigana\"><span>x</span>"
         "</span><span class=\"text\">" + key + "</span></div>";
}

std::string sentence(const std::string& jp, const std::string& en) {
  // The translation follows the list, which is the normal order. Tests that need another order
  // write their markup out by hand.
  return "<div class=\"sentence\"><ul class=\"japanese\"><li>" + jp +
         "</li></ul><span class=\"english\">" + en + "</span></div>";
}

std::string wrapper(const std::string& def, const std::string& inner) {
  // The inner markup comes after the closed meaning span, so its text is not part of the
  // definition.
  return "<div class='meaning-wrapper'><span class=\"meaning-meaning\">" + def + "</span>" +
         inner + "</div>";
}

std::string block(const std::string& key, const std::string& wrappers) {
  // The second class name makes sure that a block is recognised by one word of the class attribute
  // and not by the whole value.
  return "<div class=\"concept_light clearfix\">" + representation(key) + wrappers + "</div>";
}

TEST(ParseWordPage, NekoPage) {
  // Two blocks with the same key stay separate, and a sense without examples is kept with its
  // definition alone.
  EXPECT_EQ(dump(parse_word_page(fixture("neko.search1.html"))),
            "[猫]\n"
            "  def: cat (esp. the domestic cat, Felis catus)\n"
            "    猫が好きです。 | I like cats.\n"
            "    ジョンは猫を三匹飼っている。 | John keeps three cats.\n"
            "  def: shamisen\n"
            "  def: geisha\n"
            "  def: wheelbarrow\n"
            "    猫で土を運んだ。 | We carried the soil in a wheelbarrow.\n"
            "  def: ネコ 、 ねこ\n"
            "[猫]\n"
            "  def: cat\n"
            "[子猫]\n"
            "  def: kitten\n"
            "    庭で子猫が遊んでいる。 | A kitten is playing in the garden.\n");
}

TEST(ParseWordPage, TaberuPage) {
  // The expected text spells the long vowels as a letter plus the combining mark U+0304. The
  // parser has to leave that sequence as it is, because a composed letter would not compare equal.
  EXPECT_EQ(dump(parse_word_page(fixture("taberu.search1.html"))),
            "[食べる]\n"
            "  def: to eat\n"
            "    朝ご飯を食べましたか。 | Did you eat breakfast?\n"
            "    東京で寿司を食べた。 | I ate sushi in To\u0304kyo\u0304.\n"
            "    野菜も食べなさい。 | Eat your vegetables, too.\n"
            "  def: to live on (e.g. a salary); to live off; to subsist on\n"
            "    彼は年金で食べている。 | He lives on his pension.\n"
            "[食べ物]\n"
            "  def: food; provisions\n"
            "    食べ物は十分ある。 | There is plenty of food.\n");
}

struct PageCase {
  // Becomes part of the test's name, so it must be unique and made of characters that GoogleTest
  // accepts there.
  const char* name;
  std::string body;
  // The output of dump for the page. An empty string means that no block was found.
  std::string expected;
};

// GoogleTest finds this by argument type and prints the name in place of the structure's contents.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class ParseWordPageCases : public ::testing::TestWithParam<PageCase> {};

TEST_P(ParseWordPageCases, Parses) {
  const auto& c = GetParam();
  EXPECT_EQ(dump(parse_word_page(page(c.body))), c.expected);
}

// A list takes the first translation after it, even from a later block. If none follows, it takes
// the last one before it in its own container, and without that it is skipped. In the case with
// "One." and "Two.", 一 therefore gets "Two.", which comes later, and 二 and 三 fall back to "Two.".
// A repeated pair is dropped within one sense but kept under another. In the unclosed markup the
// meaning span never ends, so the definition also takes in the sentence text.
const PageCase PAGE_CASES[] = {
    {"WrapperWithoutMeaningYieldsNoSense",
     block("猫", "<div class='meaning-wrapper'><span class=\"meaning-abstract\">note</span>" +
                     sentence("猫だ", "A cat.") + "</div>" + wrapper("cat", sentence("猫。", "Cat."))),
     "[猫]\n  def: cat\n    猫。 | Cat.\n"},
    {"TwoEmptyMeaningsKeepTheirPlaces",
     block("猫", "<div class='meaning-wrapper'><span class=\"meaning-meaning\"> </span>"
                 "<span class=\"meaning-meaning\"></span></div>"),
     "[猫]\n  def: ; \n"},
    {"SeveralMeaningsJoined",
     block("猫", "<div class='meaning-wrapper'><span class=\"meaning-meaning\">a <b>big</b> cat"
                 "</span><span class=\"meaning-meaning\">puss</span></div>"),
     "[猫]\n  def: a big cat; puss\n"},
    {"BlockWithoutRepresentationSkipped",
     "<div class=\"concept_light\"><span class=\"text\">猫田</span>" + wrapper("Nekota", "") +
         "</div>" + block("犬", wrapper("dog", "")),
     "[犬]\n  def: dog\n"},
    {"BlockWithoutDefinitionsKept",
     block("猫", "<div class='meaning-wrapper'><span>note</span></div>"), "[猫]\n"},
    {"OnlyDivBlocksCount",
     "<section class=\"concept_light\">" + representation("猫") + wrapper("cat", "") +
         "</section>",
     ""},
    {"ClassNamesMatchWholeWords",
     "<div class=\"concept_light_x\">" + representation("猫") + "</div>" +
         "<div class=\"\tx\n concept_light\r\">" + representation("犬") + "</div>",
     "[犬]\n"},
    {"KeyFromWholeDisplayWithoutReadingAids",
     "<div class=\"concept_light\"><div class=\"concept_light-representation\">"
     "<span class=\"furigana\"><span>た</span></span>\n 食 <span>べ</span>\u3000る"
     "<ruby>物<rp>(</rp><rt>もの</rt><rp>)</rp></ruby></div></div>",
     "[食べる物]\n"},
    {"KeyFromFirstTextElement",
     "<div class=\"concept_light\"><div class=\"concept_light-representation\">"
     "<span class=\"text\">\n  食<span>べ</span>\n<span>る</span>\n</span>"
     "<span class=\"text\">other</span></div></div>",
     "[食べる]\n"},
    {"EnglishTakenFromLaterBlock",
     block("猫", wrapper("cat", "<div class=\"sentence\"><ul><li>猫だ</li></ul></div>")) +
         block("犬", wrapper("dog", sentence("犬だ", "A dog."))),
     "[猫]\n  def: cat\n    猫だ | A dog.\n[犬]\n  def: dog\n    犬だ | A dog.\n"},
    {"EnglishBeforeListInContainerAsLastResort",
     block("猫", wrapper("cat",
                         "<div class=\"sentence\"><span class=\"english\">One.</span>"
                         "<ul><li>一</li></ul></div>"
                         "<div class=\"sentence\"><span class=\"english\">Two.</span>"
                         "<ul><li>二</li></ul><ul><li>三</li></ul></div>")),
     "[猫]\n  def: cat\n    一 | Two.\n    二 | Two.\n    三 | Two.\n"},
    {"ListWithoutAnyEnglishSkipped",
     block("猫", wrapper("cat", "<div class=\"sentence\"><ul><li>猫</li></ul></div>")),
     "[猫]\n  def: cat\n"},
    {"PairRepeatsOnceInSenseButUnderEachSense",
     block("猫", wrapper("cat", sentence("猫", "Cat.") + sentence("猫", "Cat.") +
                                    sentence("猫", "A cat.")) +
                     wrapper("puss", sentence("猫", "Cat."))),
     "[猫]\n  def: cat\n    猫 | Cat.\n    猫 | A cat.\n  def: puss\n    猫 | Cat.\n"},
    {"SentenceClassOnOtherElements",
     block("猫", wrapper("cat", "<section class=\"x sentence\"><ul><li>猫</li></ul>"
                                "<i class=\"english\">Cat.</i></section>")),
     "[猫]\n  def: cat\n    猫 | Cat.\n"},
    {"DivSentenceWinsOverOtherSentenceElements",
     block("猫", wrapper("cat", "<section class=\"sentence\"><ul><li>外</li></ul></section>" +
                                    sentence("猫", "Cat."))),
     "[猫]\n  def: cat\n    猫 | Cat.\n"},
    {"WrapperItselfWithoutContainers",
     block("猫", wrapper("cat", "<div class=\"sentences\"><ul><li>猫</li></ul>"
                                "<div class=\"english_sentence\"><span class=\"english\">Cat."
                                "</span></div></div>")),
     "[猫]\n  def: cat\n    猫 | Cat.\n"},
    {"ReadingAidsCommentsAndBareTextInList",
     block("猫", wrapper("cat", "<div class=\"sentence\"><ul>\n ジョン <!-- name -->"
                                "<li><span class=\"furigana\">ねこ</span><span>猫<!--x-->"
                                "</span></li><li><ruby>好<rp>(</rp><rt>す</rt><rp>)</rp></ruby>"
                                "き</li>\n 。 </ul><span class=\"english\"> John\n likes "
                                "<b>cats</b>. </span></div>")),
     "[猫]\n  def: cat\n    ジョン猫好き。 | John\n likes cats .\n"},
    {"EnglishItemInsideListStaysOutOfJapanese",
     block("猫", wrapper("cat", "<div class=\"sentence\"><ul><li>猫だ</li>"
                                "<li class=\"clearfix english\">A cat.</li></ul></div>")),
     "[猫]\n  def: cat\n    猫だ | A cat.\n"},
    {"EmptySidesSkipped",
     block("猫", wrapper("cat", sentence("<span class=\"furigana\">ねこ</span>", "Cat.") +
                                    sentence("猫", "<b> </b>"))),
     "[猫]\n  def: cat\n"},
    {"CharacterReferencesDecoded",
     block("猫", wrapper("Tom &amp; Jerry", sentence("猫&#12290;", "Cat&nbsp;!"))),
     "[猫]\n  def: Tom & Jerry\n    猫。 | Cat\u00a0!\n"},
    {"InvalidBytesDoNotSpoilTheRest",
     "<p>\xff\xfe</p>" + block("猫", wrapper("cat", sentence("猫\xe7\x8c", "Cat."))),
     "[猫]\n  def: cat\n    猫\uFFFD\uFFFD | Cat.\n"},
    {"UnclosedTagsRecovered",
     "<div class=\"concept_light\">" + representation("猫") +
         "<div class='meaning-wrapper'><span class=\"meaning-meaning\">cat"
         "<div class=\"sentence\"><ul><li>猫<li>だ</ul><span class=\"english\">Cat.",
     "[猫]\n  def: cat 猫 だ Cat.\n    猫だ | Cat.\n"},
};

// The generator turns each row's name into the test's suffix, so a failing case can be run alone
// by name.
INSTANTIATE_TEST_SUITE_P(Cases, ParseWordPageCases, ::testing::ValuesIn(PAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseWordPage, NothingToParse) {
  // The fourth text starts with two NUL characters. The length of 6 must be given, since a string
  // built from the bare literal would end at the first NUL and repeat the empty case. Each input
  // has to give an empty result without throwing.
  for (const std::string& text : {std::string(), std::string("   "), std::string("not a page"),
                                 std::string("\0\0<div", 6), std::string("<html><body></body>")})
    EXPECT_EQ(dump(parse_word_page(text)), "") << text;
}

TEST(ParseWordPage, DeclaredCharsetIgnored) {
  // The text is UTF-8 by the time it is parsed, whatever the page declares.
  for (const std::string meta : {"<meta charset=\"shift_jis\">",
                                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">",
                                 "<meta charset=\"iso-8859-1\">"}) {
    // The page is written out here because page() would add its own utf-8 declaration. Obeying the
    // declared charset would garble the Japanese text and make the comparison fail.
    std::string text = "<html><head>" + meta + "</head><body>" +
                       block("猫", wrapper("cat", sentence("猫が好き", "I like cats."))) +
                       "</body></html>";
    EXPECT_EQ(dump(parse_word_page(text)), "[猫]\n  def: cat\n    猫が好き | I like cats.\n")
        << meta;
  }
}

TEST(ParseWordPage, DeepNestingKeepsTheRestOfThePage) {
  std::string deep;
  // The first block lies inside 400 open elements and must still be found together with its
  // example.
  for (int i = 0; i < 400; ++i) deep += "<div>";
  deep += block("猫", wrapper("cat", sentence("猫", "Cat.")));
  for (int i = 0; i < 400; ++i) deep += "</div>";
  // This block comes after all the closing tags. It shows that the parser finds its way back out
  // of the nesting and goes on reading.
  deep += block("犬", wrapper("dog", ""));
  EXPECT_EQ(dump(parse_word_page(page(deep))),
            "[猫]\n  def: cat\n    猫 | Cat.\n[犬]\n  def: dog\n");
}

TEST(ParseWordPage, ListsAfterTheLastEnglish) {
  // Each list takes the first translation after it, however far; the lists after the
  // page's last translation fall back to the one before them in their own container.
  std::string wrappers;
  // Each sense has its translation before its two lists. For sense 0 the next translation after
  // the lists is E1, and for sense 1 it is E2. Nothing follows the lists of sense 2, so they use
  // E2 from their own container.
  for (int i = 0; i < 3; ++i)
    wrappers += wrapper("sense " + std::to_string(i),
                        "<div class=\"sentence\"><span class=\"english\">E" + std::to_string(i) +
                            "</span><ul><li>文" + std::to_string(i) + "</li></ul><ul><li>句" +
                            std::to_string(i) + "</li></ul></div>");
  EXPECT_EQ(dump(parse_word_page(page(block("猫", wrappers)))),
            "[猫]\n"
            "  def: sense 0\n    文0 | E1\n    句0 | E1\n"
            "  def: sense 1\n    文1 | E2\n    句1 | E2\n"
            "  def: sense 2\n    文2 | E2\n    句2 | E2\n");

  std::string lists;
  // One translation stands before 300 lists, so every list has to fall back to it. The numbered
  // texts differ, which keeps the pairs from being dropped as repeats.
  for (int i = 0; i < 300; ++i) lists += "<ul><li>文" + std::to_string(i) + "</li></ul>";
  auto blocks = parse_word_page(
      page(block("猫", wrapper("cat", "<div class=\"sentence\"><span class=\"english\">E</span>" +
                                          lists + "</div>"))));
  // These checks end the test on a mismatch, because the code below indexes into the results.
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].senses.size(), 1u);
  const auto& examples = blocks[0].senses[0].examples;
  ASSERT_EQ(examples.size(), 300u);
  // The loop also checks the order, since list number i must be at position i.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(examples[i].jp, "文" + std::to_string(i));
    EXPECT_EQ(examples[i].en, "E");
  }
}

}  // namespace

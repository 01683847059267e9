/*
 * Checks how attach_examples hands the example sentences of search page blocks to dictionary
 * entries, and how example_step wraps that for one load. Entries are written as JSON and blocks
 * are built by a small helper; after the call both are boiled down to short strings, so a row can
 * state the whole outcome in one line. Entries and blocks are changed in place: a paired entry
 * gets "_ex_done" and its block is flagged as used, which is how later calls know what is left.
 * The last part covers the joining of blocks across loads and the choice of notice for the user.
 */
#include "dictionary/example_attachment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A block whose every sense has one example named after its definition: "<def>!".
ExampleBlock block(const std::string& key, const std::vector<std::string>& defs) {
  ExampleBlock b;
  b.key = key;
  for (const auto& def : defs) {
    // A sense defined as "" or "none" gets no example, which gives rows a way to build senses with
    // an empty list.
    BlockSense sense{def, {}};
    if (!def.empty() && def != "none") sense.examples.push_back({def + "!", "en"});
    b.senses.push_back(sense);
  }
  return b;
}

// Per entry "done" or "open", then per sense "-" (no examples field) or the Japanese
// texts of its examples in braces; entries separated by " | ".
std::string summary(const std::vector<DictionaryEntry>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    if (!out.empty()) out += " | ";
    // The conditional is evaluated before +=, and contains() comes first because reading a missing
    // key of a const JSON object is not allowed.
    out += entry.contains("_ex_done") && entry["_ex_done"] == true ? "done" : "open";
    // An entry without a list of senses contributes just its state, as in "done" with nothing
    // after it.
    if (!entry.contains("senses") || !entry["senses"].is_array()) continue;
    for (const auto& sense : entry["senses"]) {
      // Keeps "no field" apart from "empty field": "-" means no block sense was assigned, "{}"
      // that one was assigned but had no sentences.
      if (!sense.contains("examples")) {
        out += " -";
        continue;
      }
      out += " {";
      for (const auto& pair : sense["examples"]) out += pair[0].get<std::string>();
      out += "}";
    }
  }
  return out;
}

std::vector<DictionaryEntry> parse_entries(const char* json) {
  return DictionaryEntry::parse(json).get<std::vector<DictionaryEntry>>();
}

// One digit per block in list order, so "01" means that the second block was taken and the first
// left free.
std::string used_flags(const std::vector<ExampleBlock>& blocks) {
  std::string out;
  for (const auto& b : blocks) out += b.used ? '1' : '0';
  return out;
}

// The expected and used texts have the form that summary and used_flags produce.
struct AttachCase {
  const char* name;
  const char* entries;  // JSON array of entries
  std::vector<ExampleBlock> blocks;
  std::string expected;
  std::string used;
};

void PrintTo(const AttachCase& c, std::ostream* os) { *os << c.name; }

class AttachExamples : public ::testing::TestWithParam<AttachCase> {};

// The blocks are copied from the row because the call sets their used flags, while the parameter
// is const.
TEST_P(AttachExamples, Pairs) {
  const auto& c = GetParam();
  std::vector<DictionaryEntry> entries = parse_entries(c.entries);
  std::vector<ExampleBlock> blocks = c.blocks;
  attach_examples(entries, blocks);
  EXPECT_EQ(summary(entries), c.expected);
  EXPECT_EQ(used_flags(blocks), c.used);
}

// An entry looks for a free block under its first form's word, then under its reading. Senses pair
// first by definition: the list is joined with "; ", lower-cased and its white space collapsed, so
// "  To  EAT" and "to  Live Off " match "to eat; to live off". Senses still without examples then
// go by position, if both sides have equally many. In TakenBlockSenseStillGivenByPosition, y takes
// the block's second sense by text, and b, in second place, gets that same sense again. With
// unequal counts they stay without, yet entry and block remain paired.
const AttachCase ATTACH_CASES[] = {
    {"SameHeadwordInOrder",
     R"([{"japanese": [{"word": "猫", "reading": "ねこ"}], "senses": [{"english_definitions": ["a"]}]},
         {"japanese": [{"word": "猫", "reading": "ねこま"}], "senses": [{"english_definitions": ["b"]}]}])",
     {block("猫", {"x"}), block("猫", {"y"})},
     "done {x!} | done {y!}",
     "11"},
    {"ReadingWhenNoWord",
     R"([{"japanese": [{"reading": "ねこ"}], "senses": [{"english_definitions": ["cat"]}]}])",
     {block("猫", {"cat"}), block("ねこ", {"cat"})},
     "done {cat!}",
     "01"},
    {"ReadingWhenWordHasNoFreeBlock",
     R"([{"japanese": [{"word": "猫", "reading": "ねこ"}], "senses": [{"english_definitions": ["a"]}]},
         {"japanese": [{"word": "猫", "reading": "ねこま"}], "senses": [{"english_definitions": ["b"]}]}])",
     {block("ねこま", {"b"}), block("猫", {"a"})},
     "done {a!} | done {b!}",
     "11"},
    {"KeysCompareWithoutWhiteSpace",
     R"([{"japanese": [{"word": " 食 べる\u3000", "reading": "たべる"}], "senses": [{"english_definitions": ["to eat"]}]}])",
     {block("食べる", {"to eat"})},
     "done {to eat!}",
     "1"},
    {"OnlyFirstFormTried",
     R"([{"japanese": [{"word": "猫"}, {"word": "ネコ", "reading": "ねこ"}], "senses": [{"english_definitions": ["cat"]}]}])",
     {block("ネコ", {"cat"}), block("ねこ", {"cat"})},
     "open -",
     "00"},
    {"EmptyKeyNeverPaired",
     R"([{"japanese": [{"word": "", "reading": " "}], "senses": []}, {"japanese": [], "senses": []},
         {"senses": []}, {"japanese": null}, {"japanese": [null]}])",
     {block("", {"cat"})},
     "open | open | open | open | open",
     "0"},
    {"DoneEntriesAndUsedBlocksSkipped",
     R"([{"_ex_done": true, "japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"]}]},
         {"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"]}]}])",
     {[] { auto b = block("猫", {"cat"}); b.used = true; return b; }(), block("猫", {"kitty"})},
     "done - | done {kitty!}",
     "11"},
    {"ByPositionWhenCountsAgree",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["a"]},
         {"english_definitions": ["b"]}, {"english_definitions": ["c"]}]}])",
     {block("猫", {"x", "y", "z"})},
     "done {x!} {y!} {z!}",
     "1"},
    {"NoPositionWhenCountsDiffer",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["a"]},
         {"english_definitions": ["y"]}]}])",
     {block("猫", {"x", "y", "z"})},
     "done - {y!}",
     "1"},
    {"TakenBlockSenseStillGivenByPosition",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["y"]},
         {"english_definitions": ["b"]}]}])",
     {block("猫", {"x", "y"})},
     "done {y!} {y!}",
     "1"},
    {"NothingMatchesButBothStayPaired",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["a"]}]},
         {"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["b"]}]}])",
     {block("猫", {"x", "y"})},
     "done - | open -",
     "1"},
    {"DefinitionsCompareFolded",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["  To\u00a0 EAT", "to  Live Off "]},
         {"english_definitions": ["x"]}]}])",
     {block("猫", {"to eat; to live off", "y", "z"})},
     "done {to eat; to live off!} -",
     "1"},
    {"EachBlockSenseTakenOnce",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"]},
         {"english_definitions": ["cat"]}, {"english_definitions": ["cat"]}]}])",
     {[] { auto b = block("猫", {"cat", "cat"}); b.senses[1].examples[0].jp = "second"; return b; }()},
     "done {cat!} {second} -",
     "1"},
    {"EmptyExamplesKeptAndNotOverwritten",
     R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["none"]},
         {"english_definitions": ["b"]}]}])",
     {block("猫", {"x", "none"})},
     "done {} {}",
     "1"},
    {"AbsentOrNullDefinitionsAreEmptyText",
     R"([{"japanese": [{"word": "猫"}], "senses": [{}, {"english_definitions": null}, {"english_definitions": ["b"]}]}])",
     {block("猫", {"", "x"})},
     "done {} - -",
     "1"},
    {"EntryWithoutSenses",
     R"([{"japanese": [{"word": "猫"}]}])",
     {block("猫", {"cat"})},
     "done",
     "1"},
};

// The array is handed over row by row, so each row runs and is reported as a test of its own.
INSTANTIATE_TEST_SUITE_P(Cases, AttachExamples, ::testing::ValuesIn(ATTACH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AttachExamplesJson, ExamplesAreListsOfTwoStrings) {
  std::vector<DictionaryEntry> entries = parse_entries(
      R"([{"slug": "猫", "japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"], "tags": []}]}])");
  std::vector<ExampleBlock> blocks{{"猫", {{"cat", {{"猫だ。", "It's a cat."}, {"猫。", "Cat."}}}}, false}};
  attach_examples(entries, blocks);
  // Compares the whole text, so the order of fields counts as well: "examples" follows the fields
  // the sense already had, and "_ex_done" comes last in the entry.
  EXPECT_EQ(jsonutil::dump_line(entries[0]),
            R"({"slug": "猫", "japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"], )"
            R"("tags": [], "examples": [["猫だ。", "It's a cat."], ["猫。", "Cat."]]}], "_ex_done": true})");
}

TEST(AttachExamplesJson, LaterCallPairsWhatWasLeftOpen) {
  std::vector<DictionaryEntry> entries = parse_entries(
      R"([{"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"]}]},
          {"japanese": [{"word": "犬"}], "senses": [{"english_definitions": ["dog"]}]}])");
  std::vector<ExampleBlock> blocks{block("猫", {"cat"})};
  attach_examples(entries, blocks);
  // The second entry found no block and stays open, without "_ex_done"; that is what lets the next
  // call try it again.
  EXPECT_EQ(summary(entries), "done {cat!} | open -");

  blocks.push_back(block("猫", {"other"}));
  blocks.push_back(block("犬", {"dog"}));
  attach_examples(entries, blocks);
  EXPECT_EQ(summary(entries), "done {cat!} | done {dog!}");
  // The new block for 猫 stays free: the entry with that word was already done, so nothing asks for
  // a second one.
  EXPECT_EQ(used_flags(blocks), "101");
}

// The text after the colon is the load's example_error, put in unchanged.
const char* const FETCH_NOTICE = "（例文を取得できませんでした: Timeout: timed out）";
const char* const PARSE_NOTICE =
    "（例文を解析できませんでした。「受信データを保存」で保存したファイルをお送りください）";

// load_blocks and example_error are what one load brought; the two notices are the text before and
// after the step.
struct StepCase {
  const char* name;
  std::vector<ExampleBlock> load_blocks;
  std::string example_error;
  std::string notice_before;
  std::string notice_after;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ExampleStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ExampleStep, AppendsAttachesAndSetsNotice) {
  const auto& c = GetParam();
  // The entry for 犬 has no block in any row and stays open, which shows that the step does not
  // mark entries it could not pair.
  std::vector<DictionaryEntry> entries = parse_entries(
      R"([{"japanese": [{"word": "犬"}], "senses": [{"english_definitions": ["dog"]}]},
          {"japanese": [{"word": "猫"}], "senses": [{"english_definitions": ["cat"]}]}])");
  // A block from an earlier load. It must keep its place at the front, and it does not count when
  // the step asks whether this load brought blocks.
  std::vector<ExampleBlock> blocks{block("鳥", {"bird"})};
  std::string notice = c.notice_before;
  example_step(entries, blocks, notice, c.load_blocks, c.example_error);

  EXPECT_EQ(notice, c.notice_after);
  // Fatal, because the loop below indexes blocks by the size of load_blocks.
  ASSERT_EQ(blocks.size(), 1 + c.load_blocks.size());
  EXPECT_EQ(blocks[0].key, "鳥");
  for (std::size_t i = 0; i < c.load_blocks.size(); ++i)
    EXPECT_EQ(blocks[1 + i].key, c.load_blocks[i].key);
  // The rows that bring blocks bring one for 猫, so a non-empty list is enough to expect that entry
  // to be done.
  const bool has_cat_block = !c.load_blocks.empty();
  EXPECT_EQ(summary(entries), has_cat_block ? "open - | done {cat!}" : "open - | open -");
}

// An error sets the fetch notice, even when blocks came along. Without an error, a load with no
// blocks sets the parse notice, replacing an earlier fetch notice. Blocks without an error leave
// the notice as it was, so an earlier one is not cleared by a later good load.
const StepCase STEP_CASES[] = {
    {"BlocksNoError", {block("猫", {"cat"})}, "", "", ""},
    {"BlocksKeepEarlierNotice", {block("猫", {"cat"})}, "", PARSE_NOTICE, PARSE_NOTICE},
    {"ErrorWinsEvenWithBlocks", {block("猫", {"cat"})}, "Timeout: timed out", "", FETCH_NOTICE},
    {"ErrorWithoutBlocks", {}, "Timeout: timed out", PARSE_NOTICE, FETCH_NOTICE},
    {"NoBlocksAsksForData", {}, "", FETCH_NOTICE, PARSE_NOTICE},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExampleStep, ::testing::ValuesIn(STEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Makes benchmark input in memory as matching pairs: a search page in HTML, the blocks a parser
 * should give for it, and API entries with the same headwords. The pairs match because both sides
 * are built from the same small helpers and the same word, sense and example numbers, so a change
 * to one side has to be made on the other too. Nothing is random: equal arguments give equal text.
 * The rest supplies a temporary folder, a generated cache file and a translator that answers
 * without a network.
 */
#include "bench_data.h"

#include "common/text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench_data {
namespace {

// Has to equal the Japanese text of sentence() without the reading aids and the HTML comment,
// because blocks() gives it as the expected text of each example.
const char* const SENTENCE_JP = "ジョン昨日は友達と一緒に猫を見に行きました。";

// Numbers the examples of all words in one row, so no two share an English sentence while sense <
// senses and example < examples. With 5 senses of 3 examples, word 0 takes 0 to 14, and word 1,
// sense 2, example 1 gives (1 * 5 + 2) * 3 + 1 = 22.
int example_number(int word, int sense, int example, int senses, int examples) {
  return (word * senses + sense) * examples + example;
}

std::string definition(int word, int sense) {
  return "to live on (e.g. a salary), sense " + std::to_string(sense + 1) + " of word " +
         std::to_string(word);
}

std::string sentence_en(int n) {
  return "Yesterday John went with a friend to see cat number " + std::to_string(n) + ".";
}

// One word of a sentence list: reading aid, then the word.
std::string item(const std::string& reading, const std::string& word, bool hit = false) {
  std::string w = hit ? "<span class=\"hit\">" + word + "</span>" : word;
  return "<li class=\"clearfix\"><span class=\"furigana\">" + reading +
         "</span><span class=\"unlinked\">" + w + "</span></li>";
}

std::string sentence(int n) {
  std::string out =
      "\n                <div class=\"sentence\">\n                  "
      "<ul class=\"japanese japanese_gothic clearfix\" lang=\"ja\">\n                    ";
  // The name here and the full stop at the end are bare text outside the list items, so a parser
  // that reads only the items would lose them.
  out += "ジョン";
  out += item("きのう", "昨日") + item("", "は") + item("ともだち", "友達") + item("", "と");
  out += item("いっしょ", "一緒") + item("", "に") + item("ねこ", "猫", true) + item("", "を");
  // The number is put in an HTML comment: the markup differs from one example to the next while
  // the visible Japanese stays equal to SENTENCE_JP.
  out += "<!-- " + std::to_string(n) + " -->";
  out += item("み", "見") + item("", "に") + item("い", "行きました") + "。\n";
  out += "                  </ul>\n                  <div class=\"english_sentence clearfix\">"
         "<span class=\"english\">" + sentence_en(n) + "</span></div>\n                </div>";
  return out;
}

// The word's number directly follows る, so the pieces of the text span join to the headword: word
// 3 reads 食, べ, る, 3, which is headword(3).
std::string block(int word, int senses, int examples) {
  std::string out =
      "\n      <div class=\"concept_light clearfix\">\n        <div class=\"concept_light-wrapper "
      " columns zero-padding\">\n          <div class=\"concept_light-readings japanese "
      "japanese_gothic\" lang=\"ja\">\n            <div class=\"concept_light-representation\">"
      "      <span class=\"furigana\">\n                <span class=\"kanji-1-up kanji\">た</span>"
      "<span></span><span></span>\n              </span>\n              <span class=\"text\">\n"
      "                食<span>べ</span><span>る</span>" + std::to_string(word) +
      "\n              </span>\n            </div>\n          </div>\n        </div>\n"
      "        <div class=\"concept_light-meanings medium-9 columns\">\n"
      "          <div class=\"meanings-wrapper\">";
  for (int s = 0; s < senses; ++s) {
    // The divider counts from 1 while s counts from 0. The meaning, "to eat; " and then
    // definition(), is repeated letter for letter in blocks().
    out += "\n            <div class=\"meaning-tags\">Ichidan verb, Transitive verb</div>"
           "\n            <div class='meaning-wrapper'><div class=\"meaning-definition "
           "zero-padding\"><span class=\"meaning-definition-section_divider\">" +
           std::to_string(s + 1) + ". </span><span class=\"meaning-meaning\">to eat; " +
           definition(word, s) + "</span><span>&#8203;</span>\n              <div class=\"sentences\">";
    for (int e = 0; e < examples; ++e) out += sentence(example_number(word, s, e, senses, examples));
    out += "\n              </div>\n            </div></div>";
  }
  out += "\n          </div>\n        </div>\n      </div>";
  return out;
}

// The sense number decides which optional list is filled: 0 and 2 a tag, 1 a note, 3 a
// cross-reference, 4 a restriction. Five senses therefore cover each case, and from sense 5 on
// these lists are all empty.
DictionaryEntry sense_of(int word, int s) {
  DictionaryEntry parts = s == 0 ? DictionaryEntry{"Ichidan verb", "Transitive verb"}
                                 : DictionaryEntry{"Noun", "Adverbial noun (fukushitekimeishi)"};
  DictionaryEntry tags = DictionaryEntry::array();
  if (s == 0) tags.push_back("Usually written using kana alone");
  if (s == 2) tags.push_back("Sensitive");
  DictionaryEntry info = DictionaryEntry::array();
  if (s == 1) info.push_back("often in the form 食べていく");
  DictionaryEntry see_also = DictionaryEntry::array();
  if (s == 3) see_also.push_back("食う");
  return {{"english_definitions", {"to eat", definition(word, s)}},
          {"parts_of_speech", parts},
          {"links", DictionaryEntry::array()},
          {"tags", tags},
          {"restrictions", s == 4 ? DictionaryEntry{"たべる"} : DictionaryEntry::array()},
          {"see_also", see_also},
          {"antonyms", DictionaryEntry::array()},
          {"source", DictionaryEntry::array()},
          {"info", info}};
}

// Counts code points, not bytes, so Latin and Cyrillic texts come out equally long. A text that is
// already long enough is returned as it is. The fill must hold at least one code point, or the
// loop would not end.
std::string padded(std::string text, const std::string& fill, std::size_t code_points) {
  while (text::cp_length(text) < code_points) text += fill;
  return text;
}

}  // namespace

std::string headword(int i) { return "食べる" + std::to_string(i); }

std::string search_page(int first, int blocks, int senses, int examples, std::size_t min_bytes) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>食べる</title>"
      "</head>\n<body class=\"search\">\n<div id=\"page_container\"><div id=\"main_results\">"
      "<div class=\"concepts\"><div id=\"primary\"><div class=\"exact_block\">";
  for (int b = first; b < first + blocks; ++b) page += block(b, senses, examples);
  page += "</div></div><div id=\"secondary\"><div class=\"names\">";
  // Name blocks are added only while the page is below min_bytes, so none appear when the headword
  // blocks already reach it. The closing tags come afterwards, which makes the finished page
  // somewhat larger than min_bytes.
  for (int n = 0; page.size() < min_bytes; ++n)
    page += "\n      <div class=\"concept_light clearfix\"><div class=\"concept_light-wrapper\">"
            "<div class=\"japanese_gothic\" lang=\"ja\"><span class=\"name\">食田" +
            std::to_string(n) + "</span> 【たべた】</div><div class=\"meaning\">Tabeta (surname)"
            "</div></div></div>";
  page += "</div></div></div></div></div>\n</body>\n</html>\n";
  return page;
}

std::vector<DictionaryEntry> entries(int first, int count, int senses) {
  std::vector<DictionaryEntry> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) {
    DictionaryEntry entry_senses = DictionaryEntry::array();
    for (int s = 0; s < senses; ++s) entry_senses.push_back(sense_of(i, s));
    // The first written form and the slug are both headword(i), the same text that blocks() uses
    // as its key; the second form is a variant spelling with the same number. Even numbers are
    // marked common.
    out.push_back({{"slug", headword(i)},
                   {"is_common", i % 2 == 0},
                   {"tags", {"wanikani12"}},
                   {"jlpt", {"jlpt-n4"}},
                   {"japanese",
                    {{{"word", headword(i)}, {"reading", "たべる"}},
                     {{"word", "喰べる" + std::to_string(i)}, {"reading", "たべる"}}}},
                   {"senses", entry_senses},
                   {"attribution", {{"jmdict", true}, {"jmnedict", false}, {"dbpedia", false}}}});
  }
  return out;
}

// Has to be called with the same senses and examples as search_page(): both go into
// example_number(), so another value for either would shift the sentence numbers.
std::vector<ExampleBlock> blocks(int first, int count, int senses, int examples) {
  std::vector<ExampleBlock> out;
  for (int i = first; i < first + count; ++i) {
    ExampleBlock b;
    b.key = headword(i);
    for (int s = 0; s < senses; ++s) {
      BlockSense sense{"to eat; " + definition(i, s), {}};
      for (int e = 0; e < examples; ++e)
        sense.examples.push_back({SENTENCE_JP, sentence_en(example_number(i, s, e, senses, examples))});
      b.senses.push_back(std::move(sense));
    }
    out.push_back(std::move(b));
  }
  return out;
}

std::string api_page(const std::vector<DictionaryEntry>& entries) {
  DictionaryEntry body = {{"meta", {{"status", 200}}}, {"data", entries}};
  return body.dump();
}

// The space after the number keeps the keys distinct once they are padded. For i = 7 the text is
// 44 characters long, and 16 letters x bring it to 60.
std::string cache_key(std::size_t i) {
  return padded("An English text of the dictionary, number " + std::to_string(i) + " ", "x", 60);
}

// The JSON is put together by hand without escaping, which works because the keys and values hold
// only letters, digits, spaces and commas. A count of 0 gives "{}".
std::string cache_file(std::size_t count) {
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += "\"" + cache_key(i) + "\": \"" +
           padded("Український переклад словника, номер " + std::to_string(i) + " ", "я", 60) + "\"";
  }
  out += "}";
  return out;
}

TempHome::TempHome() {
  // mkdtemp replaces the six X in place, so the template has to be a string of its own that can be
  // written to. _path is set only after success; when the constructor throws, no destructor runs
  // and no folder is left to remove.
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmori-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  _path = tmpl;
}

TempHome::~TempHome() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing, which in a destructor
  // would end the program.
  std::filesystem::remove_all(_path, ec);
}

void write_file(const std::string& path, const std::string& data) {
  // An existing file is replaced whole, and binary mode keeps the bytes as given. A path that
  // cannot be opened also ends in the exception below, because the stream is then already in its
  // failed state.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

TranslatorConfig local_config(const std::string& cache_path) {
  TranslatorConfig config;
  config.cache_path = cache_path;
  // Nothing may leave the machine: the engine is answered in-process.
  config.free_origin = config.google_origin = config.deepl_free_origin = config.deepl_origin =
      "http://127.0.0.1:9";
  // A pause asked for through the config returns at once, so no waiting time gets into the
  // figures.
  config.pause = [](double) {};
  return config;
}

}  // namespace

LocalTranslator::LocalTranslator(const std::string& cache_path)
    : Translator("", "", "free", local_config(cache_path)) {}

std::vector<std::string> LocalTranslator::_google_free(const std::vector<std::string>& batch) {
  // Counts batches, not texts: a batch of 50 adds one. The benchmarks compare this number before
  // and after to tell whether the cache answered.
  ++engine_calls;
  std::vector<std::string> out;
  out.reserve(batch.size());
  // One answer for each text, in the order of the batch.
  for (const std::string& t : batch) out.push_back("uk:" + t);
  return out;
}

}  // namespace bench_data

#include "dictionary/search_page.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <string>

namespace {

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
  out += "ジョン";
  out += item("きのう", "昨日") + item("", "は") + item("ともだち", "友達") + item("", "と");
  out += item("いっしょ", "一緒") + item("", "に") + item("ねこ", "猫", true) + item("", "を");
  out += "<!-- " + std::to_string(n) + " -->";
  out += item("み", "見") + item("", "に") + item("い", "行きました") + "。\n";
  out += "                  </ul>\n                  <div class=\"english_sentence clearfix\">"
         "<span class=\"english\">Yesterday John went with a friend to see cat number " +
         std::to_string(n) + ".</span></div>\n                </div>";
  return out;
}

std::string block(int b, int senses, int examples_per_sense, int& counter) {
  std::string out =
      "\n      <div class=\"concept_light clearfix\">\n        <div class=\"concept_light-wrapper "
      " columns zero-padding\">\n          <div class=\"concept_light-readings japanese "
      "japanese_gothic\" lang=\"ja\">\n            <div class=\"concept_light-representation\">"
      "      <span class=\"furigana\">\n                <span class=\"kanji-1-up kanji\">た</span>"
      "<span></span><span></span>\n              </span>\n              <span class=\"text\">\n"
      "                食<span>べ</span><span>る</span>" + std::to_string(b) +
      "\n              </span>\n            </div>\n          </div>\n        </div>\n"
      "        <div class=\"concept_light-meanings medium-9 columns\">\n"
      "          <div class=\"meanings-wrapper\">";
  for (int s = 0; s < senses; ++s) {
    out += "\n            <div class=\"meaning-tags\">Ichidan verb, Transitive verb</div>"
           "\n            <div class='meaning-wrapper'><div class=\"meaning-definition "
           "zero-padding\"><span class=\"meaning-definition-section_divider\">" +
           std::to_string(s + 1) + ". </span><span class=\"meaning-meaning\">to eat; to live on "
           "(e.g. a salary) " + std::to_string(s) + "</span><span>&#8203;</span>"
           "\n              <div class=\"sentences\">";
    for (int e = 0; e < examples_per_sense; ++e) out += sentence(counter++);
    out += "\n              </div>\n            </div></div>";
  }
  out += "\n          </div>\n        </div>\n      </div>";
  return out;
}

// A page of the service's shape: 20 headword blocks of 10 senses with 201 examples in all,
// then a column of name blocks (no headword display) up to the wanted size.
std::string generated_page(std::size_t min_bytes) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>食べる</title>"
      "</head>\n<body class=\"search\">\n<div id=\"page_container\"><div id=\"main_results\">"
      "<div class=\"concepts\"><div id=\"primary\"><div class=\"exact_block\">";
  int counter = 0;
  for (int b = 0; b < 20; ++b) page += block(b, 10, 1, counter);
  page += sentence(counter++);  // a stray list outside every sense
  page += "</div></div><div id=\"secondary\"><div class=\"names\">";
  for (int n = 0; page.size() < min_bytes; ++n)
    page += "\n      <div class=\"concept_light clearfix\"><div class=\"concept_light-wrapper\">"
            "<div class=\"japanese_gothic\" lang=\"ja\"><span class=\"name\">食田" +
            std::to_string(n) + "</span> 【たべた】</div><div class=\"meaning\">Tabeta (surname)"
            "</div></div></div>";
  page += "</div></div></div></div></div>\n</body>\n</html>\n";
  return page;
}

void BM_ParseWordPage500K(benchmark::State& state) {
  const std::string page = generated_page(500 * 1024);
  std::size_t examples = 0;
  for (auto _ : state) {
    auto blocks = parse_word_page(page);
    examples = 0;
    for (const auto& b : blocks)
      for (const auto& s : b.senses) examples += s.examples.size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["page_kb"] = static_cast<double>(page.size()) / 1024.0;
  state.counters["examples"] = static_cast<double>(examples);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseWordPage500K)->Unit(benchmark::kMillisecond);

// The libxml2 parse alone, as a floor for the one above.
void BM_HtmlReadMemory500K(benchmark::State& state) {
  const std::string page = generated_page(500 * 1024);
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                        HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_HtmlReadMemory500K)->Unit(benchmark::kMillisecond);

}  // namespace

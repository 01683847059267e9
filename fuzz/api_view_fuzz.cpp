// One load as page loading runs it, without the network: an API page body read as the
// client reads it, a search page parsed into blocks, the example step, then build_view
// with a translator that answers from memory.
//
// Input: one flag byte, then the API body, the separator line, the search page body.
#include "common/errors.h"
#include "common/text.h"
#include "dictionary/client.h"
#include "dictionary/example_attachment.h"
#include "dictionary/search_page.h"
#include "fuzz_support.h"
#include "view/display_rows.h"

namespace {

// Charsets a search page may declare: none, the ones read as UTF-8, Japanese ones, unknown.
const char* const CHARSETS[] = {"", "utf-8", "iso-8859-1", "shift_jis", "euc-jp", "x-no-such-charset", "utf-16", "windows-1251"};

// Answers every other text and leaves the rest untranslated, as a failing engine would.
class MemoryTranslator : public TextTranslator {
 public:
  int calls = 0;
  std::unordered_map<std::string, std::string> translate_many(
      const std::vector<std::string>& texts) override {
    ++calls;
    std::unordered_map<std::string, std::string> out;
    bool answer = true;
    for (const std::string& t : texts) {
      FUZZ_CHECK(!t.empty());
      out.try_emplace(t, answer ? "uk:" + t : t);
      answer = !answer;
    }
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view api_body = fuzz::take_part(rest);
  const std::string_view html_body = rest;

  HttpResponse api;
  api.status = 200;
  api.body = std::string(api_body);
  std::vector<DictionaryEntry> entries;
  try {
    entries = api_page_entries(api);
  } catch (const VelmoriError&) {
    return 0;  // the failure of `words`, shown by the window
  }
  for (const DictionaryEntry& entry : entries) FUZZ_CHECK(entry.is_object());

  HttpResponse html;
  html.status = 200;
  html.body = std::string(html_body);
  html.charset = CHARSETS[flags & 7];
  const std::string page_text = html.text();
  FUZZ_CHECK(text::is_valid_utf8(page_text));
  std::vector<ExampleBlock> load_blocks;
  std::string example_error = (flags & 0x40) ? "ConnectionError: closed" : "";
  try {
    load_blocks = parse_word_page(page_text);
  } catch (const VelmoriError& e) {
    example_error = describe_failure(e);
  }

  std::vector<ExampleBlock> blocks;
  std::string notice;
  const std::size_t load_count = load_blocks.size();
  example_step(entries, blocks, notice, load_blocks, example_error);
  FUZZ_CHECK(blocks.size() == load_count);
  FUZZ_CHECK(!notice.empty() || (load_count > 0 && example_error.empty()));
  // A further load of the same search offers the blocks again: nothing is paired twice.
  example_step(entries, blocks, notice, parse_word_page(""), "");
  FUZZ_CHECK(blocks.size() == load_count);

  const bool keep_english = flags & 0x08;
  const bool show_examples = flags & 0x10;
  MemoryTranslator translator;
  std::vector<DisplayRow> rows;
  try {
    rows = build_view(entries, translator, keep_english, show_examples);
  } catch (const VelmoriError& e) {
    FUZZ_CHECK(translator.calls == 0);  // malformed entries fail before translating
    return 0;
  }
  FUZZ_CHECK(translator.calls == 1);
  std::size_t gaps = 0;
  for (const DisplayRow& row : rows) {
    if (row.kind == "gap") {
      FUZZ_CHECK(row.parts.empty());
      ++gaps;
    }
    if (!show_examples) FUZZ_CHECK(row.kind != "ex_jp" && row.kind != "ex_uk");
    for (const RowPart& part : row.parts)
      if (part.tag == "en") FUZZ_CHECK(keep_english);
  }
  FUZZ_CHECK(gaps == entries.size());
  return 0;
}

// parse_word_page on arbitrary bytes, as a search page body may arrive.
#include "common/errors.h"
#include "common/text.h"
#include "dictionary/search_page.h"
#include "fuzz_support.h"

#include <set>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::vector<ExampleBlock> blocks;
  try {
    blocks = parse_word_page(page);
  } catch (const VelmoriError&) {
    return 0;  // a page the parser refuses is a failure the client reports
  }
  for (const ExampleBlock& block : blocks) {
    FUZZ_CHECK(!block.used);
    FUZZ_CHECK(block.key == text::norm_text(block.key));
    for (const BlockSense& sense : block.senses) {
      FUZZ_CHECK(!sense.def.empty());
      std::set<std::pair<std::string, std::string>> seen;
      for (const ExamplePair& pair : sense.examples) {
        FUZZ_CHECK(!pair.jp.empty() && !pair.en.empty());
        FUZZ_CHECK(seen.emplace(pair.jp, pair.en).second);
      }
    }
  }
  return 0;
}

#pragma once

#include "dictionary/example_block.h"

#include <string>
#include <vector>

// One block per headword of a search result page, in page order, each with its
// senses' definition texts and example sentences. Lenient: what is missing is skipped.
std::vector<ExampleBlock> parse_word_page(const std::string& page_text);

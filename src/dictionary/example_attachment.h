#pragma once

#include "common/json_util.h"
#include "dictionary/example_block.h"

#include <string>
#include <vector>

// Pairs each entry not yet done with the first free block of its headword (written form,
// then reading), and copies the block's examples onto the entry's senses as
// "examples": [["jp", "en"], ...], by definition text first and then by position.
void attach_examples(std::vector<DictionaryEntry>& entries, std::vector<ExampleBlock>& blocks);

// The example step of page loading: appends load_blocks to blocks, attaches over all
// entries/blocks, sets notice.
void example_step(std::vector<DictionaryEntry>& entries, std::vector<ExampleBlock>& blocks,
                  std::string& notice, std::vector<ExampleBlock> load_blocks,
                  const std::string& example_error);

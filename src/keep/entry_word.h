#pragma once

#include "common/json_util.h"
#include "keep/word_list.h"
#include "view/display_rows.h"

#include <cstddef>
#include <optional>
#include <vector>

// The row that a block of the result view shows: every row is one block, and one more for
// each line break inside its text.
std::optional<std::size_t> row_of_block(const std::vector<DisplayRow>& rows, std::size_t block);

// The entry that row `row` belongs to, as shown: its headword row and the glosses of the
// senses below it. The English comes from `entries`, the k-th headword row being the k-th
// entry, when that entry has the same headword; nothing for rows before the first headword.
// A sense shown in English for want of its Ukrainian has an empty gloss, and the word waits.
std::optional<KeptWord> word_at(const std::vector<DisplayRow>& rows, std::size_t row,
                                const std::vector<DictionaryEntry>& entries);

// Every entry the rows show, as word_at gives it, in order.
std::vector<KeptWord> words_shown(const std::vector<DisplayRow>& rows, const std::vector<DictionaryEntry>& entries);

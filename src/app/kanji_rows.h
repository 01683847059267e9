#pragma once

#include "kanji/kanji_dictionary.h"
#include "view/display_rows.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TextTranslator;

// A kanji's card as display rows, shown before the word entries of a one-kanji search: a
// `kanji` row with the kanji, `kanji_info` rows with its fields (the readings as `jp`
// parts, each a link), the credit, and a gap.
std::vector<DisplayRow> kanji_rows(const Kanji& kanji, const std::vector<std::string>& meanings);

// The word that a reading searches: without its okurigana mark and dashes (た.べる: たべる).
std::string reading_word(const std::string& reading);

// The card rows of a keyword that is exactly one kanji of `dictionary`, its meanings
// translated in one call; nothing for other keywords or while the data are not there.
std::vector<DisplayRow> kanji_card_rows(const std::string& keyword, const KanjiDictionary* dictionary,
                                        TextTranslator& translator);

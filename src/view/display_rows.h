#pragma once

#include "common/json_util.h"
#include "translation/text_translator.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RowPart {
  std::string tag;  // head, jp, uk, pos, note, en; punct in a split row
  std::string text;
  // A `uk` part that shows the English for want of its Ukrainian (not translated yet).
  bool english = false;
  bool operator==(const RowPart&) const = default;
};

struct DisplayRow {
  // head, sub, sense, ex_jp, ex_uk, gap; found (how an inflected keyword led to the entry,
  // under its headword rows) and split (the words of a split text, above the results)
  std::string kind;
  std::vector<RowPart> parts;
  bool operator==(const DisplayRow&) const = default;
};

using LabelTable = std::vector<std::pair<std::string, std::string>>;
extern const LabelTable POS_UK;
extern const LabelTable TAG_UK;

std::optional<std::string> pos_uk(const std::string& label);

std::vector<DisplayRow> build_view(const std::vector<DictionaryEntry>& entries,
                                   TextTranslator& translator, bool keep_english = false,
                                   bool show_examples = true);

// A split text's words, in order, for the row above the results: each `jp` part one word,
// punctuation a `punct` part of plain text beside its word. The separator's first space does
// not break, so a line never starts with the bar.
inline constexpr const char* SPLIT_LABEL = "Текст розбито на слова: ";
inline constexpr const char* SPLIT_SEPARATOR = "\u00A0｜ ";
DisplayRow split_row(const std::vector<std::string>& words);

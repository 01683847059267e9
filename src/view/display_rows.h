#pragma once

#include "common/json_util.h"
#include "translation/text_translator.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RowPart {
  std::string tag;  // head, jp, uk, pos, note, en
  std::string text;
  bool operator==(const RowPart&) const = default;
};

struct DisplayRow {
  std::string kind;  // head, sub, sense, ex_jp, ex_uk, gap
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

/*
 * Lays out a kanji's card as rows of the result view instead of as a window. kanji_card_rows
 * checks that the keyword is a single known kanji, gathers its translated meanings and passes them
 * to kanji_rows, which takes the fields from card_fields and sorts them by label into readings,
 * meanings and one shared line of numbers. reading_word turns a reading into the word to search
 * for.
 */
#include "app/kanji_rows.h"

#include "app/kanji_card.h"
#include "common/text.h"
#include "translation/text_translator.h"

namespace {

const char* const KANJI_NOTE = "   漢字";
const char* const FIELD_SEPARATOR = "   ";

// These texts must equal the labels of card_fields; a reading that did not match would land among
// the numbers and lose its `jp` part.
bool reading_field(const std::string& label) { return label == "Читання он" || label == "Читання кун"; }

}  // namespace

std::string reading_word(const std::string& reading) {
  std::string word;
  for (char c : reading) {
    // Going byte by byte is sound in UTF-8, where no byte of a kana can equal an ASCII dot or
    // dash.
    if (c != '.' && c != '-') word += c;
  }
  return word;
}

std::vector<DisplayRow> kanji_rows(const Kanji& kanji, const std::vector<std::string>& meanings) {
  std::vector<DisplayRow> rows;
  rows.push_back({"kanji", {{"head", kanji.literal}, {"note", KANJI_NOTE}}});
  std::vector<RowPart> numbers;
  for (const CardField& field : card_fields(kanji, meanings)) {
    if (reading_field(field.label)) {
      rows.push_back({"kanji_info", {{"pos", field.label + ": "}, {"jp", field.value}}});
    } else if (field.label == "Значення") {
      rows.push_back({"kanji_info", {{"pos", field.label + ": "}, {"uk", field.value}}});
    } else {
      // The numbers share one line.
      if (!numbers.empty()) numbers.push_back({"note", FIELD_SEPARATOR});
      numbers.push_back({"pos", field.label + ": "});
      numbers.push_back({"note", field.value});
    }
  }
  // Added after the loop, so the numbers follow the readings and meanings; a kanji without any
  // gets no empty row.
  if (!numbers.empty()) rows.push_back({"kanji_info", std::move(numbers)});
  rows.push_back({"kanji_info", {{"note", KanjiCard::CREDIT}}});
  rows.push_back({"gap", {}});
  return rows;
}

std::vector<DisplayRow> kanji_card_rows(const std::string& keyword, const KanjiDictionary* dictionary,
                                        TextTranslator& translator) {
  if (!dictionary) return {};
  const auto code = single_kanji(text::trim(keyword));
  if (!code) return {};
  const auto kanji = dictionary->find(*code);
  if (!kanji) return {};
  const auto translated = translator.translate_many(kanji->meanings);
  std::vector<std::string> meanings;
  for (const std::string& english : kanji->meanings) {
    const auto it = translated.find(english);
    // A meaning without a translation stays in English at its own place, so the dictionary's order
    // is kept.
    meanings.push_back(it == translated.end() ? english : it->second);
  }
  return kanji_rows(*kanji, meanings);
}

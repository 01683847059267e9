/*
 * Turns the flat list of display rows into one tab-separated line per entry. tsv gathers rows into
 * a Card, which opens at a "head" row and is written at the next one or at the end. write_card
 * passes each column through field, so the tabs and newlines it adds itself are the only ones in
 * the output.
 */
#include "app/anki_export.h"

#include "common/text.h"

#include <optional>

namespace anki {
namespace {

const std::string READING_OPEN = "【";
const std::string READING_CLOSE = "】";
const char* const SENSE_SEPARATOR = "; ";
const char* const EXAMPLE_SEPARATOR = " / ";
const char* const EXAMPLE_JOIN = " — ";

struct Card {
  std::string headword;
  std::string reading;
  std::vector<std::string> senses;
  std::vector<std::string> examples;
};

// The first part with the tag wins; nullopt means the row has none, which callers turn into an
// empty string.
std::optional<std::string> part_text(const DisplayRow& row, const std::string& tag) {
  for (const RowPart& part : row.parts) {
    if (part.tag == tag) return part.text;
  }
  return std::nullopt;
}

// "  【ねこ】" -> "ねこ"
std::string reading_of(const std::string& shown) {
  const std::string inner = text::trim(shown);
  if (inner.size() < READING_OPEN.size() + READING_CLOSE.size() || !inner.starts_with(READING_OPEN) ||
      !inner.ends_with(READING_CLOSE)) {
    return inner;
  }
  // Sizes are in bytes: "【ねこ】" has 12 and each bracket 3, which leaves the 6 bytes of "ねこ".
  return inner.substr(READING_OPEN.size(), inner.size() - READING_OPEN.size() - READING_CLOSE.size());
}

void write_card(std::string& out, const Card& card) {
  out += field(card.headword) + '\t' + field(card.reading) + '\t' + field(text::join(card.senses, SENSE_SEPARATOR)) +
         '\t' + field(text::join(card.examples, EXAMPLE_SEPARATOR)) + '\n';
}

}  // namespace

std::string field(const std::string& text) {
  static const std::string BREAKS[] = {"\t", "\r", "\n", "\u0085", "\u2028", "\u2029"};
  std::string out = text;
  for (const std::string& brk : BREAKS) {
    // The search goes on after the space just written. A break of several bytes shrinks to one
    // space, while "\r\n" becomes two.
    for (auto at = out.find(brk); at != std::string::npos; at = out.find(brk, at + 1)) out.replace(at, brk.size(), " ");
  }
  return out;
}

std::string tsv(const std::vector<DisplayRow>& rows) {
  std::string out;
  std::optional<Card> card;
  std::optional<std::string> example_jp;
  for (const DisplayRow& row : rows) {
    if (row.kind == "head") {
      if (card) write_card(out, *card);
      card = Card{part_text(row, "head").value_or(""), reading_of(part_text(row, "jp").value_or("")), {}, {}};
      example_jp.reset();
    } else if (!card) {
      // Rows before the first "head" belong to no entry.
      continue;
    } else if (row.kind == "sense") {
      const std::string uk = part_text(row, "uk").value_or("");
      if (!uk.empty()) card->senses.push_back(uk);
    } else if (row.kind == "ex_jp") {
      // Held until its "ex_uk" row comes. A Japanese example followed by another, or by a new
      // head, is dropped untranslated.
      example_jp = part_text(row, "jp").value_or("");
    } else if (row.kind == "ex_uk" && example_jp) {
      card->examples.push_back(*example_jp + EXAMPLE_JOIN + part_text(row, "uk").value_or(""));
      example_jp.reset();
    }
  }
  // No "head" follows the last entry, so it's written here.
  if (card) write_card(out, *card);
  return out;
}

}  // namespace anki

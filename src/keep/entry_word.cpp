/*
 * Rebuilds dictionary words from the rows of the result view. A block number is first turned into
 * a row by row_of_block(); word_at() then walks up from that row to its "head" row, and down over
 * the "sense" rows to collect the Ukrainian glosses. English is not taken from the rows but from
 * the entry with the same ordinal, and only when its headword agrees.
 */
#include "keep/entry_word.h"

#include "common/text.h"

namespace {

const std::string READING_OPEN = "【";
const std::string READING_CLOSE = "】";

// "\r\n" counts once, through its "\n"; a lone "\r" counts by itself. So "a\r\nb\rc" gives 2.
std::size_t breaks_in(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') ++n;
    if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')) ++n;
  }
  for (auto at = text.find("\u2029"); at != std::string::npos; at = text.find("\u2029", at + 1)) ++n;
  return n;
}

const RowPart* part(const DisplayRow& row, const std::string& tag) {
  for (const RowPart& p : row.parts) {
    if (p.tag == tag) return &p;
  }
  return nullptr;
}

// "  【ねこ】" -> "ねこ"
std::string reading_of(const std::string& shown) {
  const std::string inner = text::trim(shown);
  if (!inner.starts_with(READING_OPEN) || !inner.ends_with(READING_CLOSE) ||
      inner.size() < READING_OPEN.size() + READING_CLOSE.size())
    return inner;
  return inner.substr(READING_OPEN.size(), inner.size() - READING_OPEN.size() - READING_CLOSE.size());
}

std::string string_at(const nlohmann::ordered_json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> english_of(const DictionaryEntry& entry, const std::string& headword) {
  if (!entry.is_object()) return {};
  const auto japanese = entry.find("japanese");
  if (japanese == entry.end() || !japanese->is_array() || japanese->empty()) return {};
  const auto& first = japanese->front();
  const std::string word = string_at(first, "word");
  // An entry without a word is headed by its reading. A headword that differs means rows and
  // entries are out of step, and no English is better than another word's.
  if ((word.empty() ? string_at(first, "reading") : word) != headword) return {};
  std::vector<std::string> out;
  const auto senses = entry.find("senses");
  if (senses == entry.end() || !senses->is_array()) return out;
  for (const auto& sense : *senses) {
    if (!sense.is_object()) continue;
    const auto defs = sense.find("english_definitions");
    if (defs == sense.end() || !defs->is_array()) continue;
    std::vector<std::string> texts;
    for (const auto& def : *defs) {
      if (def.is_string()) texts.push_back(def.get<std::string>());
    }
    // A sense without English leaves no slot here, so the n-th English text need not belong to the
    // n-th Ukrainian gloss.
    if (!texts.empty()) out.push_back(text::join(texts, "; "));
  }
  return out;
}

}  // namespace

std::optional<std::size_t> row_of_block(const std::vector<DisplayRow>& rows, std::size_t block) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With breaks of 0, 1 and 0 in three rows, the rows cover block 0, blocks 1 to 2 and block 3;
    // block 2 thus gives row 1.
    std::size_t blocks = 1;
    for (const RowPart& p : rows[i].parts) blocks += breaks_in(p.text);
    if (block < first + blocks) return i;
    first += blocks;
  }
  return std::nullopt;
}

std::optional<KeptWord> word_at(const std::vector<DisplayRow>& rows, std::size_t row,
                                const std::vector<DictionaryEntry>& entries) {
  if (row >= rows.size()) return std::nullopt;
  // Kept one past the row being tested, so the unsigned index cannot fall below zero; 0 afterwards
  // means that no headword row stands at or above `row`.
  std::size_t head = row + 1;
  while (head > 0 && rows[head - 1].kind != "head") --head;
  if (head == 0) return std::nullopt;
  --head;
  // Ordinal of this headword row: two "head" rows above it give index 2, the third entry.
  std::size_t entry_index = 0;
  for (std::size_t i = 0; i < head; ++i) {
    if (rows[i].kind == "head") ++entry_index;
  }
  KeptWord word;
  const RowPart* headword = part(rows[head], "head");
  word.headword = headword ? text::trim(headword->text) : std::string();
  if (word.headword.empty()) return std::nullopt;
  if (const RowPart* reading = part(rows[head], "jp")) word.reading = reading_of(reading->text);
  for (std::size_t i = head + 1; i < rows.size() && rows[i].kind != "head"; ++i) {
    if (rows[i].kind != "sense") continue;
    const RowPart* uk = part(rows[i], "uk");
    if (!uk || text::trim(uk->text).empty()) continue;
    // English shown for want of its Ukrainian is never kept as Ukrainian: the sense waits.
    word.uk.push_back(uk->english ? std::string() : uk->text);
    word.waiting = word.waiting || uk->english;
  }
  // With fewer entries than headword rows the word is still returned, with its English empty.
  if (entry_index < entries.size()) word.en = english_of(entries[entry_index], word.headword);
  return word;
}

std::vector<KeptWord> words_shown(const std::vector<DisplayRow>& rows, const std::vector<DictionaryEntry>& entries) {
  std::vector<KeptWord> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind == "head")
      if (auto word = word_at(rows, i, entries)) out.push_back(std::move(*word));
  return out;
}

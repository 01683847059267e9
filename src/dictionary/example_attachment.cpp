/*
 * Attaches example sentences from parsed page blocks to dictionary entries held as JSON.
 * example_step adds newly loaded blocks to the caller's list and runs attach_examples over the
 * whole of it, which queues unused blocks by headword key and gives a waiting entry the next one
 * in its queue. pair_senses then copies the examples to that entry's senses. The block's used flag
 * and the entry's "_ex_done" member persist between calls, so a repeated run works only on what is
 * still unpaired.
 */
#include "dictionary/example_attachment.h"

#include "common/text.h"

#include <deque>
#include <iterator>
#include <unordered_map>

namespace {

const char* const NOTICE_FETCH_FAILED_HEAD = "（例文を取得できませんでした: ";
const char* const NOTICE_FETCH_FAILED_TAIL = "）";
const char* const NOTICE_NOTHING_PARSED =
    "（例文を解析できませんでした。「受信データを保存」で保存したファイルをお送りください）";

std::string string_member(const DictionaryEntry& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool flag_set(const DictionaryEntry& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && jsonutil::truthy(*it);
}

// The headword candidates of an entry: its first form's written form, then its reading.
std::vector<std::string> candidate_keys(const DictionaryEntry& entry) {
  auto it = entry.find("japanese");
  // Two empty strings stand for "no usable form"; attach_examples skips empty keys, so such an
  // entry stays unpaired.
  if (it == entry.end() || !it->is_array() || it->empty()) return {"", ""};
  const DictionaryEntry& form = it->front();
  return {text::norm_text(string_member(form, "word")),
          text::norm_text(string_member(form, "reading"))};
}

// Builds the text that pair_senses compares with a block's def, so both sides must go through
// norm_def. A list is joined first: ["to eat", "to dine"] becomes "to eat; to dine".
std::string sense_definition(const DictionaryEntry& sense) {
  if (!sense.is_object()) return {};
  auto it = sense.find("english_definitions");
  if (it == sense.end() || it->is_null()) return {};
  if (it->is_string()) return text::norm_def(it->get_ref<const std::string&>());
  std::string joined;
  if (it->is_array()) {
    bool first = true;
    for (const auto& item : *it) {
      if (!first) joined += "; ";
      first = false;
      if (item.is_string())
        joined += item.get_ref<const std::string&>();
      else
        jsonutil::dump_line(item, joined);
    }
  }
  return text::norm_def(joined);
}

DictionaryEntry examples_json(const std::vector<ExamplePair>& examples) {
  DictionaryEntry out = DictionaryEntry::array();
  out.get_ref<DictionaryEntry::array_t&>().reserve(examples.size());
  for (const auto& pair : examples) out.push_back(DictionaryEntry::array({pair.jp, pair.en}));
  return out;
}

// Adds or replaces a member. The members are a vector of pairs with a const key, which a
// growing vector copies deep, values and all; a full one is moved over by hand instead.
void set_member(DictionaryEntry& object, const char* name, DictionaryEntry value) {
  auto it = object.find(name);
  if (it != object.end()) {
    *it = std::move(value);
    return;
  }
  auto& members = object.get_ref<DictionaryEntry::object_t&>();
  // Growing by hand must happen before emplace_back, while the vector is exactly full: 5 members
  // at capacity 5 move to storage for at least 7, and the new one becomes the sixth.
  if (members.size() == members.capacity()) {
    DictionaryEntry::object_t grown;
    grown.reserve(members.size() + 2);
    for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
  }
  members.emplace_back(name, std::move(value));
}

void pair_senses(DictionaryEntry& entry, const ExampleBlock& block) {
  auto it = entry.find("senses");
  if (it == entry.end() || !it->is_array()) return;
  DictionaryEntry& senses = *it;

  std::vector<std::string> block_defs;
  block_defs.reserve(block.senses.size());
  for (const auto& sense : block.senses) block_defs.push_back(text::norm_def(sense.def));

  // Lets a block sense match by text only once, so two entry senses with the same definition
  // receive the first and the second equal block sense, in order.
  std::vector<bool> taken(block.senses.size(), false);
  for (auto& sense : senses) {
    if (!sense.is_object()) continue;
    const std::string def = sense_definition(sense);
    for (std::size_t j = 0; j < block_defs.size(); ++j) {
      if (taken[j] || block_defs[j] != def) continue;
      taken[j] = true;
      set_member(sense, "examples", examples_json(block.senses[j].examples));
      break;
    }
  }

  // Position is only meaningful when both sides list the same number of senses; with 3 against 2,
  // senses unmatched by text get no examples.
  if (senses.size() != block.senses.size()) return;
  for (std::size_t k = 0; k < senses.size(); ++k) {
    DictionaryEntry& sense = senses[k];
    if (sense.is_object() && !sense.contains("examples"))
      set_member(sense, "examples", examples_json(block.senses[k].examples));
  }
}

}  // namespace

void attach_examples(std::vector<DictionaryEntry>& entries, std::vector<ExampleBlock>& blocks) {
  // Indices of unused blocks per key, in list order, so entries sharing a headword take successive
  // blocks.
  std::unordered_map<std::string, std::deque<std::size_t>> free_blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (!blocks[i].used) free_blocks[blocks[i].key].push_back(i);

  for (auto& entry : entries) {
    if (!entry.is_object() || flag_set(entry, "_ex_done")) continue;
    ExampleBlock* block = nullptr;
    for (const std::string& key : candidate_keys(entry)) {
      if (key.empty()) continue;
      auto found = free_blocks.find(key);
      if (found == free_blocks.end() || found->second.empty()) continue;
      block = &blocks[found->second.front()];
      found->second.pop_front();
      break;
    }
    if (!block) continue;
    block->used = true;
    pair_senses(entry, *block);
    // Set even if no sense received examples, since the block is consumed either way. It comes
    // after pair_senses because adding a member can move the entry's storage.
    set_member(entry, "_ex_done", true);
  }
}

void example_step(std::vector<DictionaryEntry>& entries, std::vector<ExampleBlock>& blocks,
                  std::string& notice, std::vector<ExampleBlock> load_blocks,
                  const std::string& example_error) {
  const bool no_blocks = load_blocks.empty();
  blocks.insert(blocks.end(), std::make_move_iterator(load_blocks.begin()),
                std::make_move_iterator(load_blocks.end()));
  attach_examples(entries, blocks);
  // A fetch error takes precedence over an empty result; when neither applies, notice keeps its
  // earlier value.
  if (!example_error.empty())
    notice = NOTICE_FETCH_FAILED_HEAD + example_error + NOTICE_FETCH_FAILED_TAIL;
  else if (no_blocks)
    notice = NOTICE_NOTHING_PARSED;
}

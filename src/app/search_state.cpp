/*
 * Resets a search's record and adds fetched entries to it without repeats, keeping the key set and
 * the entry list in step.
 */
#include "app/search_state.h"

namespace {

const DictionaryEntry NULL_VALUE;

const DictionaryEntry& member_or_null(const DictionaryEntry& entry, const char* name) {
  if (!entry.is_object()) return NULL_VALUE;
  auto it = entry.find(name);
  return it == entry.end() ? NULL_VALUE : *it;
}

}  // namespace

void SearchState::reset(const std::string& new_word) {
  word = new_word;
  entries.clear();
  keys.clear();
  blocks.clear();
  notice.clear();
  split.clear();
  searched_as.clear();
  note.clear();
  kanji_first = false;
  next_page = 1;
  done = false;
}

std::string identity_key(const DictionaryEntry& entry) {
  // nlohmann::json keeps object names sorted.
  const nlohmann::json key = nlohmann::json::array(
      {nlohmann::json(member_or_null(entry, "slug")), nlohmann::json(member_or_null(entry, "japanese"))});
  // The replace handler turns invalid UTF-8 into a replacement character; without it dump() would
  // throw on such an entry.
  return key.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<DictionaryEntry> add_entries(SearchState& state, const std::vector<DictionaryEntry>& got) {
  std::vector<DictionaryEntry> fresh;
  for (const auto& entry : got) {
    // insert() reports false for a key met in an earlier portion or earlier in `got`, so the first
    // of equal entries stays.
    if (state.keys.insert(identity_key(entry)).second) fresh.push_back(entry);
  }
  state.entries.insert(state.entries.end(), fresh.begin(), fresh.end());
  return fresh;
}

#pragma once

#include "common/json_util.h"
#include "dictionary/example_block.h"

#include <string>
#include <unordered_set>
#include <vector>

// The record of the current search. Written by the running worker, read on
// the event-loop thread only before a worker starts and in its posted closures.
struct SearchState {
  std::string word;
  std::vector<DictionaryEntry> entries;
  std::unordered_set<std::string> keys;
  std::vector<ExampleBlock> blocks;
  std::string notice;
  std::vector<std::string> split;  // the words of a text the source split, for the row above the results
  // A Ukrainian keyword's English, searched in its place; what the status line says about
  // the keyword before the count (the English searched, tags the source cannot answer).
  std::string searched_as;
  std::string note;
  bool kanji_first = false;  // the keyword asked for the cards of its kanji before the words
  int next_page = 1;
  bool done = false;
  bool busy = false;

  // Everything but `busy` back to the start of a search for `new_word`.
  void reset(const std::string& new_word);
};

// JSON text of [slug, japanese] (null when absent), object names sorted, so
// that the order of names inside the forms does not matter.
std::string identity_key(const DictionaryEntry& entry);

// Appends the entries whose identity key is new, in order, and returns them.
std::vector<DictionaryEntry> add_entries(SearchState& state, const std::vector<DictionaryEntry>& got);

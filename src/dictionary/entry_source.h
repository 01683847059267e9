#pragma once

#include "common/json_util.h"
#include "dictionary/example_block.h"

#include <stdexcept>
#include <string>
#include <vector>

// One portion of results. A source that knows more about a portion adds a field here; the
// search worker passes the portion on as a whole.
struct FetchResult {
  std::vector<DictionaryEntry> entries;
  int next_page = 1;
  bool exhausted = false;
  std::vector<ExampleBlock> blocks;
  std::string example_error;
  // The words of a text that the source split, in order; empty when it searched the text whole.
  std::vector<std::string> split;
  // What the status line says about the keyword (tags the source cannot answer, a list cut
  // short); empty when there is nothing to say.
  std::string note;
  bool kanji_first = false;  // the keyword asks for the kanji cards of its kanji first
};

// A source that can never answer, such as a dictionary file that could not be read. The
// message is meant for the status line as it stands: no error log, no "エラー:" in front.
class SourceUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the entries of a search come from: the dictionary service, or the local dictionary
// in this process. Portions load on the search worker, one at a time; the received-data
// record may be read and emptied from the event-loop thread at any moment.
class EntrySource {
 public:
  virtual ~EntrySource() = default;

  // The portion from start_page on. Throws SourceUnavailable when the source cannot answer.
  virtual FetchResult fetch_pages(const std::string& keyword, int start_page = 1, bool with_examples = true) = 0;
  // Empties the received-data record.
  virtual void reset() = 0;
  // Every page received for the current search, as the word-search API carried it.
  virtual std::string last_json() const = 0;
  // False for a source that never gives example sentences: no example notice, no credit.
  virtual bool has_examples() const = 0;
  // Empty, or the text of SourceUnavailable once the source is known never to answer. Never waits.
  virtual std::string unavailable() const { return {}; }
};

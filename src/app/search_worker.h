#pragma once

#include "app/poster.h"
#include "app/search_state.h"
#include "view/display_rows.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EntrySource;
class Translator;

// What the closures that a worker posts do, on the event-loop thread.
class SearchScreen {
 public:
  virtual ~SearchScreen() = default;
  virtual void set_status(const std::string& text) = 0;
  // Rows of a finished rendering, with the status that goes with them.
  virtual void show_rendered(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus,
                             const std::string& status) = 0;
  // The last closure of every worker.
  virtual void finish_action() = 0;
};

// The inputs of one search or further load, read when the action starts.
struct SearchJob {
  std::string word;
  bool keep_english = false;
  bool examples = true;
  bool further = false;
  std::size_t entries_before = 0;
};

// Runs one action on a detached thread. It holds shared ownership of all it
// uses, so a worker that outlives the window touches nothing freed, and it
// reaches the screen only through closures posted to the event loop.
class SearchWorker {
 public:
  // Rows shown before the entries of a search for `word` (a kanji's card); may be none.
  using LeadRows = std::function<std::vector<DisplayRow>(const std::string& word, Translator&)>;

  struct Shared {
    std::shared_ptr<EntrySource> source;
    std::shared_ptr<Translator> translator;
    std::shared_ptr<SearchState> state;
    std::shared_ptr<const std::atomic<bool>> show_examples;
    std::shared_ptr<Poster> poster;
    std::string error_log_path;
    LeadRows lead_rows;
    // A keyword in Cyrillic is Ukrainian, searched as its English (the local dictionary only).
    bool ukrainian_keywords = false;
  };

  // `screen` is used only inside posted closures, which die with the receiver.
  SearchWorker(Shared shared, SearchScreen* screen) : _shared(std::move(shared)), _screen(screen) {}

  void start(SearchJob job) const;
  // The worker's whole body; start() runs it on the new thread.
  void run(const SearchJob& job) const;

  // Fetches the next portion into the state and returns the new entries.
  std::vector<DictionaryEntry> load_pages(const std::string& word, bool examples) const;
  // Builds the rows of all entries and posts them with their status.
  void render_in_thread(const std::string& word, bool keep_english, std::size_t entries_before) const;

 private:
  void _post(std::function<void(SearchScreen&)> closure) const;

  Shared _shared;
  SearchScreen* _screen;
};

// Whether a keyword is Ukrainian: Cyrillic letters, and no Latin letter, kana or kanji.
bool is_ukrainian(std::string_view keyword);

// The rows of all the search's entries, after the row of a split text's words when it was split.
std::vector<DisplayRow> search_rows(const SearchState& state, TextTranslator& translator, bool keep_english,
                                    bool show_examples);

// The row index of the first new entry's headword, if any.
std::optional<std::size_t> focus_row(const std::vector<DisplayRow>& rows, std::size_t entries_before);

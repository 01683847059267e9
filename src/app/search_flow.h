#pragma once

#include "app/search_history.h"
#include "app/search_state.h"
#include "app/search_worker.h"
#include "app/window_config.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Poster;

// One search and its further loads, portion by portion on a worker, with the words searched
// in this run and the status texts that go with them. A view (the main window, the pop-up)
// gives it the text and the options and shows what it hands back; every hook runs on the
// event-loop thread. One flow runs one action at a time.
class SearchFlow : private SearchScreen {
 public:
  struct View {
    std::function<void(const std::string& text)> status;
    // What the status line shows now; missing data are told after it.
    std::function<std::string()> shown_status;
    std::function<void(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus)> show;
    // The state changed: buttons and count.
    std::function<void()> refresh;
    // The options' keys and engine to the Translator, before every action.
    std::function<void()> prepare;
    std::function<bool()> keep_english;
    std::function<bool()> examples;
    // A search of `word` starts: after it is recorded, before its worker runs.
    std::function<void(const std::string& word)> searched;
    // The last thing of every action.
    std::function<void()> finished;
  };

  // The one Translator serves one action at a time: while another view's action holds it
  // (`taken`), an action of this flow is handed to `after`, which runs it once it is free.
  struct Turn {
    std::function<bool()> taken;
    std::function<void(std::function<void()> action)> after;
  };

  // `poster` hands the worker's closures to the event loop: once it is shut they are dropped.
  SearchFlow(SearchSources sources, std::shared_ptr<Poster> poster, std::string error_log_path, View view);

  // A search of `text` (trimmed; a text longer than any keyword cut at a word). Nothing while busy.
  void search(const std::string& text);
  // The next portion of the current search, when there is one.
  void more();
  bool can_search() const { return !_state->busy; }
  void set_turn(Turn turn) { _turn = std::move(turn); }
  // No other view's action holds the Translator.
  bool turn_free() const { return !_turn.taken || !_turn.taken(); }
  // Runs after every action of this flow, once the view has been told.
  void on_finished(std::function<void()> listener) { _finished.push_back(std::move(listener)); }
  bool can_more() const { return !_state->busy && !_state->done && !_state->entries.empty(); }

  // The word of the search before or after the current one; nothing while busy or at either end.
  std::optional<std::string> back();
  std::optional<std::string> forward();
  // The searches of earlier runs, oldest first.
  void restore_history(const std::vector<std::string>& words);
  void forget_history() { _history = SearchHistory(); }
  // The searched words that start with `typed` trimmed (all when empty), then the local
  // dictionary's headwords, each once. Never waits for the dictionary.
  std::vector<std::string> completions(const std::string& typed) const;

  // The worker reads this copy of the examples option: widgets stay on this thread.
  void set_show_examples(bool on) { _show_examples->store(on); }
  // The page shows names: ENAMDICT is credited beside EDICT.
  bool shows_names() const;

  const SearchState& state() const { return *_state; }
  const SearchHistory& history() const { return _history; }
  const SearchSources& sources() const { return _sources; }
  // Workers started in this run, searches and further loads alike.
  int workers_started() const { return _workers_started; }
  // Weak references to everything a worker shares, to see it all freed.
  std::vector<std::weak_ptr<const void>> shared_probes() const {
    return {_sources.source, _sources.translator, _state, _show_examples, _poster};
  }

  // The text a search takes from what was typed: trimmed, and cut at a word when longer than
  // any keyword.
  static std::string searched_text(const std::string& typed);

 private:
  SearchWorker _worker();
  // The rows shown before a search's entries: a kanji's card, on the local dictionary only.
  SearchWorker::LeadRows _lead_rows() const;
  // Once a run, when the local dictionary lacks something: after the status of the first action.
  void _tell_missing();

  // SearchScreen: run inside the closures that a worker posts.
  void set_status(const std::string& text) override;
  void show_rendered(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus,
                     const std::string& status) override;
  void show_again(bool keep_english) override;
  void finish_action() override;

  SearchSources _sources;
  std::shared_ptr<Poster> _poster;
  std::string _error_log_path;
  View _view;
  Turn _turn;
  std::vector<std::function<void()>> _finished;
  std::shared_ptr<SearchState> _state = std::make_shared<SearchState>();
  std::shared_ptr<std::atomic<bool>> _show_examples;
  SearchHistory _history;
  std::string _cut_note;  // said after each status of a search whose text was cut
  int _workers_started = 0;
  bool _missing_told = false;
  bool _names_missing_told = false;
};

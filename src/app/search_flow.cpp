/*
 * Runs a search or a further load from the typed text to the finished status. search() and more()
 * mark the shared state busy, build a job and start a worker; the worker reports back through
 * set_status(), show_rendered() and finish_action(), which pass its results to the view's hooks.
 * The busy flag set at the start and cleared in finish_action() keeps actions from overlapping. An
 * action that finds the turn taken is queued and runs its checks afresh later.
 */
#include "app/search_flow.h"

#include "app/kanji_rows.h"
#include "app/status_texts.h"
#include "common/text.h"

#include <QString>

#include <algorithm>

// The examples hook is called during construction, through _view because `view` has been moved
// from by then; _view must therefore stay declared before _show_examples.
SearchFlow::SearchFlow(SearchSources sources, std::shared_ptr<Poster> poster, std::string error_log_path, View view)
    : _sources(std::move(sources)),
      _poster(std::move(poster)),
      _error_log_path(std::move(error_log_path)),
      _view(std::move(view)),
      _show_examples(std::make_shared<std::atomic<bool>>(_view.examples())) {}

// Trimmed before the cut, so that spaces around the text do not use up the keyword's length.
std::string SearchFlow::searched_text(const std::string& typed) {
  return text::cut_at_word(text::trim(typed), LocalDictionary::MAX_KEYWORD_CHARS);
}

void SearchFlow::search(const std::string& text) {
  const std::string typed = text::trim(text);
  const std::string word = searched_text(typed);
  if (word.empty() || _state->busy) return;
  // The untrimmed text is handed on and search() starts over, so a flow that has become busy
  // meanwhile drops it.
  if (!turn_free()) return _turn.after([this, text] { search(text); });
  if (const std::string failure = _sources.source->unavailable(); !failure.empty()) {
    _view.status(failure);
    return;
  }
  // First of all, so that nothing below can let a second action start.
  _state->busy = true;
  _view.refresh();
  _history.record(word);
  _view.searched(word);
  _view.prepare();
  SearchJob job{word, _view.keep_english(), _view.examples(), false, 0};
  _state->reset(word);
  _sources.source->reset();
  _view.refresh();
  // On the local dictionary a cut text is said first, and its tooltip names it; a service
  // build says it after each status, as it always has.
  const bool cut = word.size() < typed.size();
  // Both strings are trimmed, so a shorter word can only come from the cut. That test compares
  // bytes, while the length told to the user is in code points.
  const std::size_t searched = text::cp_length(word);
  _cut_note = cut && !_sources.local ? status_text::cut(searched) : "";
  _cut_first = cut && _sources.local ? status_text::cut_first(searched) : "";
  _cut_tip = cut && _sources.local ? status_text::cut_tip(word, searched) : "";
  const bool preparing = _sources.local && _sources.local->loading();
  const bool names = _sources.names && _sources.names->loading();
  // The main dictionary's loading is named before the names' when both are under way.
  _status_of_search(preparing ? status_text::searching_while_preparing(word)
                    : names   ? status_text::searching_while_names(word)
                              : status_text::searching(word));
  _worker().start(std::move(job));
}

void SearchFlow::more() {
  if (!can_more()) return;
  if (!turn_free()) return _turn.after([this] { more(); });
  _state->busy = true;
  _view.refresh();
  _view.prepare();
  // The entries already held give the place to go on from: with 20 loaded, the job carries 20,
  // where a new search carries 0.
  SearchJob job{_state->word, _view.keep_english(), _view.examples(), true, _state->entries.size()};
  _view.status(status_text::loading_more());
  _worker().start(std::move(job));
}

std::optional<std::string> SearchFlow::back() {
  if (_state->busy) return std::nullopt;
  // Reading the history also moves its current place, hence the busy test first. With A, B, C
  // searched, this gives B; searching B then matches the current place, so C stays there for
  // forward().
  return _history.back();
}

std::optional<std::string> SearchFlow::forward() {
  if (_state->busy) return std::nullopt;
  return _history.forward();
}

void SearchFlow::restore_history(const std::vector<std::string>& words) { _history.restore(words); }

std::vector<std::string> SearchFlow::completions(const std::string& typed) const {
  const std::string prefix = text::trim(typed);
  std::vector<std::string> words;
  const auto starts = [&prefix](const std::string& word) {
    // Without regard to case, as the completer matches.
    return QString::fromStdString(word).startsWith(QString::fromStdString(prefix), Qt::CaseInsensitive);
  };
  // An empty prefix matches every recent word. These come first, and the dictionary's words are
  // checked against them so that none is listed twice.
  for (const std::string& word : _history.recent()) {
    if (starts(word)) words.push_back(word);
  }
  // Only a dictionary already loaded: typing never waits for it.
  const auto dictionary = _sources.local && !prefix.empty() ? _sources.local->dictionary() : nullptr;
  if (dictionary) {
    for (const std::string& word : dictionary->completions(prefix)) {
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
  }
  return words;
}

bool SearchFlow::shows_names() const {
  if (!_sources.local) return false;
  return std::any_of(_state->entries.begin(), _state->entries.end(), [](const DictionaryEntry& e) {
    const auto attribution = e.find("attribution");
    // Only an object is asked for the key; an entry without it counts as no name.
    return attribution != e.end() && attribution->is_object() && attribution->value("jmnedict", false) == true;
  });
}

SearchWorker SearchFlow::_worker() {
  ++_workers_started;
  return SearchWorker({_sources.source, _sources.translator, _state, _show_examples, _poster, _error_log_path,
                       _lead_rows(), _sources.local != nullptr},
                      this);
}

SearchWorker::LeadRows SearchFlow::_lead_rows() const {
  // A build given a service origin keeps its view as the service gives it.
  if (!_sources.local) return {};
  // Captures the kanji source by value, so the closure does not depend on this flow when it runs
  // on the worker.
  return [kanji = _sources.kanji](const std::string& word, Translator& translator) {
    // A one-kanji search made while the kanji data load waits for them on the worker.
    const auto dictionary = single_kanji(text::trim(word)) ? kanji->wait_ready() : kanji->dictionary();
    return kanji_card_rows(word, dictionary.get(), translator);
  };
}

void SearchFlow::set_status(const std::string& text) { _view.status(text); }

void SearchFlow::show_rendered(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus,
                               const std::string& status) {
  // The rows go first, so the status is set over the page it describes.
  _view.show(rows, focus);
  _status_of_search(status);
}

void SearchFlow::_status_of_search(const std::string& status) {
  const auto warning = _sources.local ? status_text::warning_of(status) : std::nullopt;
  // At most one of _cut_first and _cut_note is filled, depending on whether there is a local
  // dictionary. A warning is shortened here and given in full in the tip below.
  const std::string line = _cut_first + (warning ? status_text::untranslated_brief(*warning) : status) + _cut_note;
  if (!_view.status_tip || (_cut_tip.empty() && !warning)) {
    _view.status(line);
    return;
  }
  // The whole line, after what names a cut text and before a failure's own words.
  std::string tip = line;
  if (!_cut_tip.empty()) tip = _cut_tip + "\n" + tip;
  if (warning) tip += "\n" + *warning;
  _view.status_tip(line, tip);
}

void SearchFlow::finish_action() {
  // Cleared before the hooks run: refresh() then sees can_search() true, and a listener may start
  // the next action.
  _state->busy = false;
  _view.refresh();
  _view.finished();
  _tell_missing();
  // A listener must not call on_finished(), since growing the vector would invalidate this loop.
  for (const auto& listener : _finished) listener();
}

void SearchFlow::_tell_missing() {
  // After the action's own status, not in its place: a count or a failure matters more.
  const auto tell = [this](const std::string& missing) {
    // Reads the line anew on each call, so when both notices are due the second follows the first.
    // It goes straight to the view, as the line already holds any note about a cut text.
    const std::string shown = _view.shown_status();
    _view.status(shown.empty() ? missing : shown + "　" + missing);
  };
  if (!_names_missing_told && _sources.names) {
    // The flag is set only once there is something to tell, so an empty answer is asked for again
    // after the next action.
    if (const std::string missing = _sources.names->missing(); !missing.empty()) {
      _names_missing_told = true;
      tell(missing);
    }
  }
  if (_missing_told || !_sources.local) return;
  const auto dictionary = _sources.local->dictionary();
  // A dictionary not loaded yet leaves _missing_told false, and a later action tries again.
  if (!dictionary || dictionary->missing().empty()) return;
  _missing_told = true;
  tell(dictionary->missing());
}

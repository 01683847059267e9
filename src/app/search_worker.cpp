/*
 * Runs one search or further load off the event loop and sends what to show back as posted
 * closures. run() is the path: load_pages fetches a portion into the shared SearchState, then
 * render_in_thread builds the rows of all entries so far and posts them with a status. The state
 * carries the next page and the English of a Ukrainian keyword from one load to the next, so it
 * has to be reset before a new search. It is written without a lock, which calls for one worker at
 * a time.
 */
#include "app/search_worker.h"

#include "app/error_log.h"
#include "app/status_texts.h"
#include "common/errors.h"
#include "common/text.h"
#include "dictionary/entry_source.h"
#include "dictionary/example_attachment.h"
#include "translation/translator.h"

#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>
#include <thread>

std::optional<std::size_t> focus_row(const std::vector<DisplayRow>& rows, std::size_t entries_before) {
  std::vector<std::size_t> heads;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind == "head") heads.push_back(i);
  }
  // Heads count from 0, so with 20 entries before and 35 heads this is the 21st head. A first
  // search (0), or no head past the old ones, gives no row. The count fits only when each entry
  // gives one head row.
  if (entries_before > 0 && entries_before < heads.size()) return heads[entries_before];
  return std::nullopt;
}

std::vector<DisplayRow> search_rows(const SearchState& state, TextTranslator& translator, bool keep_english,
                                    bool show_examples) {
  auto rows = build_view(state.entries, translator, keep_english, show_examples);
  if (!state.split.empty() && !rows.empty()) rows.insert(rows.begin(), split_row(state.split));
  return rows;
}

void SearchWorker::_post(std::function<void(SearchScreen&)> closure) const {
  // The closure captures the screen pointer and not `this`, so it can run after the worker object
  // is gone.
  _shared.poster->post([screen = _screen, closure = std::move(closure)] { closure(*screen); });
}

void SearchWorker::start(SearchJob job) const {
  // The thread owns copies of the worker and the job, so the caller's objects may end as soon as
  // this returns.
  std::thread([worker = *this, job = std::move(job)] { worker.run(job); }).detach();
}

void SearchWorker::run(const SearchJob& job) const {
  // Posted last on every path, after everything posted before it.
  const auto final_closure = qScopeGuard([this] { _post([](SearchScreen& s) { s.finish_action(); }); });
  const auto fail = [&](const std::exception& failure) {
    log_error(_shared.error_log_path, job.word, failure);
    // The text is made before posting: `failure` no longer exists when the closure runs.
    _post([msg = describe_failure(failure)](SearchScreen& s) { s.set_status(status_text::error(msg)); });
  };
  try {
    const auto fresh = load_pages(job.word, job.examples);
    // Also true when the portion held only repeats. A first search that finds nothing goes on to
    // the normal rendering instead, which shows its count of 0.
    if (job.further && fresh.empty()) {
      // Rebuilt from every entry here, not on the window's thread: a text still untranslated
      // goes to the engines, and what comes back to the cache file.
      try {
        Translator& translator = *_shared.translator;
        auto rows = _shared.lead_rows ? _shared.lead_rows(job.word, translator) : std::vector<DisplayRow>{};
        auto found_rows = search_rows(*_shared.state, translator, job.keep_english, _shared.show_examples->load());
        rows.insert(rows.end(), std::make_move_iterator(found_rows.begin()), std::make_move_iterator(found_rows.end()));
        _post([rows = std::move(rows)](SearchScreen& s) { s.show_rendered(rows, std::nullopt, status_text::no_more()); });
      } catch (...) {
        // A failure here changes nothing on the screen.
      }
      return;
    }
    render_in_thread(job.word, job.keep_english, job.entries_before);
  } catch (const SourceUnavailable& unavailable) {
    // Not a fault of this search: the same text as when the source is known to be gone.
    _post([msg = std::string(unavailable.what())](SearchScreen& s) { s.set_status(msg); });
  } catch (const std::exception& failure) {
    fail(failure);
  } catch (...) {
    fail(std::runtime_error("unknown failure"));
  }
}

bool is_ukrainian(std::string_view keyword) {
  bool cyrillic = false;
  std::size_t pos = 0;
  while (pos < keyword.size()) {
    const char32_t cp = text::next_code_point(keyword, pos);
    // The other ranges are ASCII letters, kana, kanji and full-width Latin letters; one of them
    // settles the answer at once. Digits, spaces and punctuation decide nothing: "кіт 2" is true,
    // "кіт cat" is false, and "2" or an empty keyword is false.
    if (cp >= 0x0400 && cp <= 0x04FF) cyrillic = true;
    else if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0x3040 && cp <= 0x30FF) ||
             (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xFF21 && cp <= 0xFF5A))
      return false;
  }
  return cyrillic;
}

std::vector<DictionaryEntry> SearchWorker::load_pages(const std::string& word, bool examples) const {
  SearchState& state = *_shared.state;
  // A source without examples never gives a reason for an example notice.
  examples = examples && _shared.source->has_examples();
  // Taken before the fetch, since add_entries and the new next_page change both fields it reads.
  const bool first = state.next_page == 1 && state.entries.empty();
  if (first && _shared.ukrainian_keywords && is_ukrainian(word)) {
    // Through the user's engine and its cache; offline, the glosses' Ukrainian already kept.
    Translator& translator = *_shared.translator;
    const std::string keyword = text::trim(word);
    try {
      // Kept in the state, so later portions are fetched for the same English without translating
      // again.
      state.searched_as = translator.to_english(keyword);
      state.note = status_text::searched_as(keyword, state.searched_as, false);
    } catch (const TranslationError& e) {
      const auto cached = translator.cached_english(keyword, 1);
      if (cached.empty()) {
        state.note = status_text::not_searched(keyword, e.what());
        // With no English to search, nothing is fetched. The empty result still gets rendered, and
        // the note stands before its status.
        state.done = true;
        return {};
      }
      state.searched_as = cached.front();
      state.note = status_text::searched_as(keyword, state.searched_as, true);
    }
  }
  FetchResult got =
      _shared.source->fetch_pages(state.searched_as.empty() ? word : state.searched_as, state.next_page, examples);
  if (first && !got.note.empty()) state.note += (state.note.empty() ? "" : "　") + got.note;
  if (first) state.kanji_first = got.kanji_first;
  auto fresh = add_entries(state, got.entries);
  state.next_page = got.next_page;
  // The first portion says how the text was split; later ones keep that row.
  if (state.split.empty()) state.split = std::move(got.split);
  // An empty portion ends the search even when the source does not call itself exhausted. The test
  // is on `got`, not `fresh`, so a portion of repeats alone does not end it.
  if (got.exhausted || got.entries.empty()) state.done = true;
  // Comes after add_entries, so state.entries already holds this portion's entries.
  if (examples && !fresh.empty()) {
    example_step(state.entries, state.blocks, state.notice, std::move(got.blocks), got.example_error);
  }
  return fresh;
}

void SearchWorker::render_in_thread(const std::string& word, bool keep_english,
                                    std::size_t entries_before) const {
  _post([](SearchScreen& s) { s.set_status(status_text::translating()); });
  const SearchState& state = *_shared.state;
  Translator& translator = *_shared.translator;
  std::vector<DisplayRow> rows;
  if (_shared.lead_rows && state.kanji_first) {
    // #kanji: the card of each kanji of the keyword, in its order, each once.
    std::vector<std::string> seen;
    // next_code_point moves `pos` past one character, and the bytes from `start` to `pos` are that
    // character. For "日本日", three bytes each, the pieces are 0-3, 3-6 and 6-9; the last is already
    // in `seen`, so two cards are made.
    for (std::size_t pos = 0; pos < word.size();) {
      const std::size_t start = pos;
      const char32_t cp = text::next_code_point(word, pos);
      const std::string kanji = word.substr(start, pos - start);
      if (cp < 0x3400 || cp > 0x9FFF || std::find(seen.begin(), seen.end(), kanji) != seen.end()) continue;
      seen.push_back(kanji);
      auto card = _shared.lead_rows(kanji, translator);
      rows.insert(rows.end(), std::make_move_iterator(card.begin()), std::make_move_iterator(card.end()));
    }
  } else if (_shared.lead_rows) {
    rows = _shared.lead_rows(word, translator);
  }
  auto found_rows = search_rows(state, translator, keep_english, _shared.show_examples->load());
  rows.insert(rows.end(), std::make_move_iterator(found_rows.begin()), std::make_move_iterator(found_rows.end()));
  // Searched in the joined rows, so the index counts the lead rows and the split row too; taken
  // earlier it would point too high up.
  const auto focus = focus_row(rows, entries_before);
  std::string status = translator.warning.empty()
                           ? status_text::count(word, state.entries.size(), translator.last_engine)
                           : status_text::untranslated(translator.warning);
  // What the user must know of the keyword comes first.
  if (!state.note.empty()) status = state.note + "　" + status;
  _post([rows = std::move(rows), focus, status](SearchScreen& s) { s.show_rendered(rows, focus, status); });
}

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The words searched, for going back and forward and for the search field's
// completions. The file that keeps them across runs is HistoryFile's.
class SearchHistory {
 public:
  // Starts from the searches of earlier runs, oldest first, with nothing shown: the first
  // step back goes to the newest of them, where the last run ended.
  void restore(const std::vector<std::string>& words);

  // A search of `word`: the current place when it holds the same word (going
  // back or forward re-runs it), else a new place after the current one that
  // drops the places ahead.
  void record(const std::string& word);

  // The word of the place before or after the current one, which becomes the
  // current one; nothing at either end.
  std::optional<std::string> back();
  std::optional<std::string> forward();
  bool can_back() const { return _current > 0; }
  bool can_forward() const { return _current + 1 < _places.size(); }

  // Each word searched once, the most recent first.
  const std::vector<std::string>& recent() const { return _recent; }

  const std::vector<std::string>& places() const { return _places; }
  std::size_t current() const { return _current; }

 private:
  std::vector<std::string> _places;
  std::vector<std::string> _recent;
  std::size_t _current = 0;
};

#include "app/search_history.h"

#include <algorithm>

void SearchHistory::record(const std::string& word) {
  _recent.erase(std::remove(_recent.begin(), _recent.end(), word), _recent.end());
  _recent.insert(_recent.begin(), word);
  // Just after a restore the current place lies past the newest: its word is the newest's.
  const std::size_t at = std::min(_current, _places.size() - (_places.empty() ? 0 : 1));
  if (!_places.empty() && _places[at] == word) {
    _current = at;
    return;
  }
  _places.resize(std::min(_current + 1, _places.size()));
  _places.push_back(word);
  _current = _places.size() - 1;
}

void SearchHistory::restore(const std::vector<std::string>& words) {
  *this = SearchHistory();
  for (const std::string& word : words) record(word);
  // Nothing is shown yet: the first step back shows the last run's newest search.
  _current = _places.size();
}

std::optional<std::string> SearchHistory::back() {
  if (!can_back()) return std::nullopt;
  return _places[--_current];
}

std::optional<std::string> SearchHistory::forward() {
  if (!can_forward()) return std::nullopt;
  return _places[++_current];
}

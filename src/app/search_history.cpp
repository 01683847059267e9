#include "app/search_history.h"

#include <algorithm>

void SearchHistory::record(const std::string& word) {
  _recent.erase(std::remove(_recent.begin(), _recent.end(), word), _recent.end());
  _recent.insert(_recent.begin(), word);
  if (!_places.empty() && _places[_current] == word) return;
  if (!_places.empty()) _places.resize(_current + 1);
  _places.push_back(word);
  _current = _places.size() - 1;
}

void SearchHistory::restore(const std::vector<std::string>& words) {
  *this = SearchHistory();
  for (const std::string& word : words) record(word);
}

std::optional<std::string> SearchHistory::back() {
  if (!can_back()) return std::nullopt;
  return _places[--_current];
}

std::optional<std::string> SearchHistory::forward() {
  if (!can_forward()) return std::nullopt;
  return _places[++_current];
}

#pragma once

#include "common/json_util.h"
#include "view/display_rows.h"

#include <functional>
#include <string>
#include <vector>

class LearnerTools;
class QMenu;
class QPoint;
class ResultView;

// The result view's context menu: our own copy, searching the selection, the shown entries
// as a flash-card file, then the learner's actions for the entry under the pointer and the
// toolkit's own actions.
struct ResultMenu {
  ResultView* view = nullptr;
  LearnerTools* learner = nullptr;
  std::function<bool()> busy;
  // The rows as shown, and the search's entries they were built from.
  std::function<const std::vector<DisplayRow>&()> rows;
  std::function<const std::vector<DictionaryEntry>&()> entries;
  std::function<void(const std::string& word)> search;
  std::function<void()> save_anki;
  // Adds further actions at the menu's end.
  std::function<void(QMenu* menu)> extend;

  // At a point of the view's viewport; the caller owns the menu.
  QMenu* at(const QPoint& viewport_pos) const;
  // The view's selection as a search term (separators as spaces, trimmed).
  std::string selected_word() const;
};

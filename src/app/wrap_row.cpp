#include "app/wrap_row.h"

#include <QEvent>
#include <QWidgetItem>

#include <algorithm>

WrapLayout::~WrapLayout() {
  for (Item& item : _items) delete item.item;
}

void WrapLayout::add(QWidget* widget, int left, int right) {
  addChildWidget(widget);
  _items.push_back({new QWidgetItem(widget), left, right});
  invalidate();
}

void WrapLayout::keep_with_next() {
  if (!_items.empty()) _items.back().with_next = true;
}

int WrapLayout::Item::width() const { return item->isEmpty() ? 0 : left + item->sizeHint().width() + right; }

std::vector<WrapLayout::Group> WrapLayout::_groups() const {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    if (i == 0 || !_items[i - 1].with_next) groups.push_back({i, i, 0});
    groups.back().end = i + 1;
    groups.back().width += _items[i].width();
  }
  return groups;
}

void WrapLayout::addItem(QLayoutItem* item) { _items.push_back({item, 0, 0}); }

QLayoutItem* WrapLayout::itemAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return _items[static_cast<std::size_t>(index)].item;
}

QLayoutItem* WrapLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = _items[static_cast<std::size_t>(index)].item;
  _items.erase(_items.begin() + index);
  invalidate();
  return item;
}

int WrapLayout::_extra_width() const {
  const QMargins m = contentsMargins();
  return m.left() + m.right();
}

QSize WrapLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const Item& item : _items) {
    if (item.item->isEmpty()) continue;
    const QSize hint = item.item->sizeHint();
    width += item.left + hint.width() + item.right;
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + _extra_width(), height + m.top() + m.bottom()};
}

QSize WrapLayout::minimumSize() const {
  // The widest control (with what stays with it) alone in its line; the height of one line, the rest comes from
  // heightForWidth.
  int width = 0;
  for (const Group& group : _groups()) width = std::max(width, group.width);
  return {width + _extra_width(), sizeHint().height()};
}

int WrapLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return _arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect.marginsRemoved(contentsMargins()), true);
}

int WrapLayout::_arrange(const QRect& rect, bool place) const {
  // Break into lines: a line takes items while they fit, and always at least one.
  struct Line {
    std::size_t first;
    std::size_t end;
    int width;
    int height;
  };
  std::vector<Line> lines;
  Line line{0, 0, 0, 0};
  for (const Group& group : _groups()) {
    if (group.width == 0) continue;
    if (line.width > 0 && line.width + group.width > rect.width()) {
      lines.push_back(line);
      line = {group.first, group.first, 0, 0};
    }
    line.end = group.end;
    line.width += group.width;
    for (std::size_t i = group.first; i < group.end; ++i) {
      if (!_items[i].item->isEmpty()) line.height = std::max(line.height, _items[i].item->sizeHint().height());
    }
  }
  if (line.width > 0) lines.push_back(line);

  int y = rect.top();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) y += _line_gap;
    const Line& l = lines[n];
    if (place) {
      int x = _anchor == Anchor::Right ? rect.right() + 1 - l.width : rect.left();
      for (std::size_t i = l.first; i < l.end; ++i) {
        const Item& item = _items[i];
        if (item.item->isEmpty()) continue;
        const int w = item.item->sizeHint().width();
        // The item centres itself in the line's height as it would in a box row.
        item.item->setGeometry(QRect(x + item.left, y, w, l.height));
        x += item.left + w + item.right;
      }
    }
    y += l.height;
  }
  return y - rect.top();
}

WrapRow::WrapRow(WrapLayout* row, QWidget* parent) : QWidget(parent), _row(row) {
  setLayout(row);
  // Not Fixed: a fixed height would hold the row to one line.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

bool WrapRow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Font and text changes alter what the row needs: the column lays the rows out again (this
  // asks the parent, never this row, so it does not come back here) and the window follows.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    if (relaid) relaid();
  }
  return handled;
}

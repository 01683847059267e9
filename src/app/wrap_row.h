#pragma once

#include <QLayout>
#include <QWidget>

#include <functional>
#include <vector>

// A row of controls that goes on in a further line when the width runs out, so a narrow
// window shows every control whole. Each control keeps the padding given with it; a
// control that has to start a new line brings it along. Where the width is enough, it
// lays the controls out as a box row with a stretch at the free end would.
class WrapLayout : public QLayout {
 public:
  enum class Anchor { Left, Right };

  explicit WrapLayout(Anchor anchor, int line_gap = 4) : _anchor(anchor), _line_gap(line_gap) { setSpacing(0); }
  ~WrapLayout() override;

  // Adds `widget` with `left` and `right` pixels of padding around it.
  void add(QWidget* widget, int left = 0, int right = 0);
  // The last control added stays in one line with the next one (a label with its field).
  void keep_with_next();

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

  // The width that holds every control in one line.
  int one_line_width() const { return sizeHint().width(); }

 private:
  struct Item {
    QLayoutItem* item;
    int left;
    int right;
    bool with_next = false;
    int width() const;
  };
  // Each group of items that stay together: its first item, its end and its width.
  struct Group {
    std::size_t first;
    std::size_t end;
    int width;
  };
  std::vector<Group> _groups() const;
  // Lays the items out in `rect`, moving them only when `place`; returns the height used.
  int _arrange(const QRect& rect, bool place) const;
  int _extra_width() const;

  std::vector<Item> _items;
  Anchor _anchor;
  int _line_gap;
};

// Holds one wrapping row and tells when it has laid itself out again.
class WrapRow : public QWidget {
 public:
  explicit WrapRow(WrapLayout* row, QWidget* parent = nullptr);

  WrapLayout* row() const { return _row; }
  // The window decides how narrow it may be (the screen bounds it); a control wider than
  // the window is cut at its edge.
  QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }
  // Called once the row has laid itself out again: what it needs may have changed.
  std::function<void()> relaid;

 protected:
  bool event(QEvent* event) override;

 private:
  WrapLayout* _row;
};

#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class WrapLayout;
class WrapRow;

// The four rows above the result view: the search row, the options row, the keys row and
// the bar, each going on in a further line when the window is too narrow for it, then the
// status line in a row of its own that wraps. The widgets belong to the window they are built into.
class WindowRows {
 public:
  // Adds the rows to `column`; `relaid` runs when a row's layout has changed.
  void build(QVBoxLayout* column, const std::function<void()>& relaid);
  // The fixed widths, in characters of the search field's font and of the interface font.
  void fit_widths(const QFont& search_font);
  // The smallest size that shows every control whole, the rows wrapped as far as they go.
  QSize least() const;
  // The width that shows every row in one line.
  int one_line_width() const;

  QLineEdit* search_field = nullptr;
  QPushButton* search_button = nullptr;
  QPushButton* more_button = nullptr;
  QLabel* count_label = nullptr;
  QCheckBox* examples_box = nullptr;
  QCheckBox* keep_english_box = nullptr;
  QLabel* engine_label = nullptr;
  QComboBox* engine_box = nullptr;
  QCheckBox* remember_keys_box = nullptr;
  QLineEdit* google_key_field = nullptr;
  QLineEdit* deepl_key_field = nullptr;
  QPushButton* export_button = nullptr;
  QPushButton* bigger_button = nullptr;
  QPushButton* smaller_button = nullptr;
  QLabel* size_label = nullptr;
  QLabel* status_label = nullptr;

 private:
  WrapLayout* _build_search_row();
  WrapLayout* _build_options_row();
  WrapLayout* _build_keys_row();
  WrapLayout* _build_bar();

  std::vector<WrapRow*> _rows;
};

// A status line's tooltip: statuses may carry servers' texts, which a tooltip must never
// read as rich text.
QString plain_tooltip(const QString& text);

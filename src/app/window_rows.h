#pragma once

#include <QSize>

#include <functional>
#include <vector>

class ClipRow;
class QCheckBox;
class QComboBox;
class QFont;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The four rows above the result view: the search row, the options row, the keys row and
// the bar with the status line, each cut at the window's edge when it is too narrow. The
// widgets belong to the window they are built into.
class WindowRows {
 public:
  // Adds the rows to `column`; `relaid` runs when a row's layout has changed.
  void build(QVBoxLayout* column, const std::function<void()>& relaid);
  // The fixed widths, in characters of the search field's font and of the interface font.
  void fit_widths(const QFont& search_font);
  // The size that shows every row whole.
  QSize needed() const;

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
  QHBoxLayout* _build_search_row();
  QHBoxLayout* _build_options_row();
  QHBoxLayout* _build_keys_row();
  QHBoxLayout* _build_bar();

  std::vector<ClipRow*> _rows;
};

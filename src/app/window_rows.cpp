#include "app/window_rows.h"

#include "app/char_widths.h"
#include "app/clip_row.h"
#include "app/result_view.h"
#include "local_dictionary/local_dictionary.h"
#include "translation/translator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int SEARCH_FIELD_CHARS = 22;
constexpr int KEY_FIELD_CHARS = 22;
constexpr int ENGINE_BOX_CHARS = 28;
constexpr int SIZE_BUTTON_CHARS = 4;
// Room kept for the count and the status line.
const QString LONG_COUNT = QStringLiteral("999件表示中（これで全部です）");
const QString LONG_STATUS = QStringLiteral("「たべました」20件（Google翻訳（無料））");
// What the field holds: a pasted megabyte is cut as it comes in, where laying out a line of
// Qt's default 32,767 characters froze the window; still enough to tell that it was cut.
constexpr int SEARCH_FIELD_MAX = 4 * static_cast<int>(LocalDictionary::MAX_KEYWORD_CHARS);

// An item with its outer padding, left and right, in pixels.
void pack(QHBoxLayout* row, QWidget* widget, int left = 0, int right = 0) {
  if (left) row->addSpacing(left);
  row->addWidget(widget);
  if (right) row->addSpacing(right);
}

struct Packed {
  QWidget* widget;
  int left = 0;
  int right = 0;
};

// Items that line up from the right edge inwards, in the order given.
void pack_from_right(QHBoxLayout* row, std::initializer_list<Packed> items) {
  std::vector<Packed> inwards(items);
  std::reverse(inwards.begin(), inwards.end());
  for (const Packed& item : inwards) pack(row, item.widget, item.left, item.right);
}

QHBoxLayout* padded_row(int left, int top, int right, int bottom) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(left, top, right, bottom);
  row->setSpacing(0);
  return row;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLineEdit* masked_field() {
  auto* field = new QLineEdit;
  field->setEchoMode(QLineEdit::Password);
  // Shows every character as U+2022.
  field->setStyleSheet("QLineEdit { lineedit-password-character: 8226; }");
  return field;
}

}  // namespace

void WindowRows::build(QVBoxLayout* column, const std::function<void()>& relaid) {
  _rows = {new ClipRow(_build_search_row(), ClipRow::Anchor::Left),
           new ClipRow(_build_options_row(), ClipRow::Anchor::Left),
           new ClipRow(_build_keys_row(), ClipRow::Anchor::Left),
           new ClipRow(_build_bar(), ClipRow::Anchor::Right)};
  for (ClipRow* row : _rows) {
    column->addWidget(row);
    row->relaid = relaid;
  }
}

QSize WindowRows::needed() const {
  int width = 0;
  int height = 0;
  for (const ClipRow* row : _rows) {
    width = std::max(width, row->needed_width());
    height += row->sizeHint().height();
  }
  return {width, height};
}

QHBoxLayout* WindowRows::_build_search_row() {
  auto* row = padded_row(8, 8, 8, 8);
  search_field = new QLineEdit;
  search_field->setObjectName("search_field");
  search_field->setMaxLength(SEARCH_FIELD_MAX);
  search_button = new QPushButton("検索");
  more_button = new QPushButton(ResultView::MORE_TEXT);
  count_label = new QLabel;
  pack(row, new QLabel("日本語:"));
  pack(row, search_field, 4, 4);
  pack(row, search_button, 4, 4);
  pack(row, more_button, 4, 4);
  pack(row, count_label, 8, 8);
  row->addStretch(1);
  return row;
}

QHBoxLayout* WindowRows::_build_options_row() {
  auto* row = padded_row(8, 0, 8, 0);
  examples_box = new QCheckBox("例文を表示");
  keep_english_box = new QCheckBox("英語原文を［ ］で併記");
  engine_label = new QLabel("   翻訳:");
  engine_box = new QComboBox;
  engine_box->setEditable(false);
  for (const EngineChoice& choice : ENGINES) engine_box->addItem(qs(choice.display_name), qs(choice.code));
  remember_keys_box = new QCheckBox("APIキーを保存");
  pack(row, examples_box, 0, 10);
  pack(row, keep_english_box);
  pack(row, engine_label);
  pack(row, engine_box, 4, 4);
  pack(row, remember_keys_box, 10, 10);
  row->addStretch(1);
  return row;
}

QHBoxLayout* WindowRows::_build_keys_row() {
  auto* row = padded_row(8, 4, 8, 0);
  google_key_field = masked_field();
  deepl_key_field = masked_field();
  pack(row, new QLabel("Google APIキー:"));
  pack(row, google_key_field, 4, 12);
  pack(row, new QLabel("DeepL APIキー:"));
  pack(row, deepl_key_field, 4, 4);
  row->addStretch(1);
  return row;
}

QHBoxLayout* WindowRows::_build_bar() {
  auto* row = padded_row(8, 4, 8, 4);
  export_button = new QPushButton("受信データを保存");
  bigger_button = new QPushButton("A＋");
  size_label = new QLabel;
  smaller_button = new QPushButton("A－");
  status_label = new QLabel;
  // A long status is cut at the window's edge instead of widening the window.
  status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pack(row, status_label);
  row->setStretchFactor(status_label, 1);
  pack_from_right(row, {{export_button}, {bigger_button, 0, 16}, {size_label, 4, 4}, {smaller_button}});
  return row;
}

void WindowRows::fit_widths(const QFont& search_font) {
  const QFont interface_font = QApplication::font();
  search_field->setFixedWidth(line_edit_width(search_field, search_font, SEARCH_FIELD_CHARS));
  google_key_field->setFixedWidth(line_edit_width(google_key_field, interface_font, KEY_FIELD_CHARS));
  deepl_key_field->setFixedWidth(line_edit_width(deepl_key_field, interface_font, KEY_FIELD_CHARS));
  engine_box->setFixedWidth(combo_box_width(engine_box, interface_font, ENGINE_BOX_CHARS));
  bigger_button->setFixedWidth(push_button_width(bigger_button, interface_font, SIZE_BUTTON_CHARS));
  smaller_button->setFixedWidth(push_button_width(smaller_button, interface_font, SIZE_BUTTON_CHARS));
  const QFontMetrics interface_metrics(interface_font);
  count_label->setMinimumWidth(interface_metrics.horizontalAdvance(LONG_COUNT));
  status_label->setMinimumWidth(interface_metrics.horizontalAdvance(LONG_STATUS));
}


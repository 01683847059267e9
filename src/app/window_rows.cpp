#include "app/window_rows.h"

#include "app/char_widths.h"
#include "app/result_view.h"
#include "app/scaled_indicators.h"
#include "app/wrap_row.h"
#include "local_dictionary/local_dictionary.h"
#include "translation/translator.h"

#include <QTextDocument>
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
// What the field holds: a pasted megabyte is cut as it comes in, where laying out a line of
// Qt's default 32,767 characters froze the window; still enough to tell that it was cut.
constexpr int SEARCH_FIELD_MAX = 4 * static_cast<int>(LocalDictionary::MAX_KEYWORD_CHARS);

QHBoxLayout* padded_row(int left, int top, int right, int bottom) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(left, top, right, bottom);
  row->setSpacing(0);
  return row;
}

WrapLayout* wrap_row(WrapLayout::Anchor anchor, int left, int top, int right, int bottom) {
  auto* row = new WrapLayout(anchor);
  row->setContentsMargins(left, top, right, bottom);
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
  _rows = {new WrapRow(_build_search_row()), new WrapRow(_build_options_row()), new WrapRow(_build_keys_row()),
           new WrapRow(_build_bar())};
  for (WrapRow* row : _rows) {
    column->addWidget(row);
    row->relaid = relaid;
  }
  // The status line has a row of its own and wraps: at any text size it is read whole.
  status_label = new QLabel;
  status_label->setObjectName("status_line");
  // Statuses carry servers' texts (AnkiConnect's errors): never read as rich text.
  status_label->setTextFormat(Qt::PlainText);
  status_label->setWordWrap(true);
  status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  auto* status_row = padded_row(8, 0, 8, 2);
  status_row->addWidget(status_label);
  column->addLayout(status_row);
  // The check boxes grow with the text size, as their labels do. Made after the rows, so it
  // outlives the boxes that use it.
  auto* indicators = new ScaledIndicators;
  indicators->setParent(column->parentWidget());
  for (QCheckBox* box : {examples_box, keep_english_box, remember_keys_box}) box->setStyle(indicators);
}

QSize WindowRows::least() const {
  int width = 0;
  for (const WrapRow* row : _rows) width = std::max(width, row->row()->minimumSize().width());
  int height = 0;
  for (const WrapRow* row : _rows) height += row->row()->totalHeightForWidth(width);
  return {width, height + status_label->sizeHint().height()};
}

int WindowRows::one_line_width() const {
  int width = 0;
  for (const WrapRow* row : _rows) width = std::max(width, row->row()->one_line_width());
  return width;
}

WrapLayout* WindowRows::_build_search_row() {
  auto* row = wrap_row(WrapLayout::Anchor::Left, 8, 8, 8, 8);
  search_field = new QLineEdit;
  search_field->setObjectName("search_field");
  search_field->setMaxLength(SEARCH_FIELD_MAX);
  search_button = new QPushButton("検索");
  more_button = new QPushButton(ResultView::MORE_TEXT);
  count_label = new QLabel;
  row->add(new QLabel("日本語:"));
  row->keep_with_next();
  row->add(search_field, 4, 4);
  row->add(search_button, 4, 4);
  row->add(more_button, 4, 4);
  row->add(count_label, 8, 8);
  return row;
}

WrapLayout* WindowRows::_build_options_row() {
  auto* row = wrap_row(WrapLayout::Anchor::Left, 8, 0, 8, 0);
  examples_box = new QCheckBox("例文を表示");
  keep_english_box = new QCheckBox("英語原文を［ ］で併記");
  engine_label = new QLabel("   翻訳:");
  engine_box = new QComboBox;
  engine_box->setEditable(false);
  for (const EngineChoice& choice : ENGINES) engine_box->addItem(qs(choice.display_name), qs(choice.code));
  remember_keys_box = new QCheckBox("APIキーを保存");
  row->add(examples_box, 0, 10);
  row->add(keep_english_box);
  row->add(engine_label);
  row->keep_with_next();
  row->add(engine_box, 4, 4);
  row->add(remember_keys_box, 10, 10);
  return row;
}

WrapLayout* WindowRows::_build_keys_row() {
  auto* row = wrap_row(WrapLayout::Anchor::Left, 8, 4, 8, 0);
  google_key_field = masked_field();
  deepl_key_field = masked_field();
  row->add(new QLabel("Google APIキー:"));
  row->keep_with_next();
  row->add(google_key_field, 4, 12);
  row->add(new QLabel("DeepL APIキー:"));
  row->keep_with_next();
  row->add(deepl_key_field, 4, 4);
  return row;
}

WrapLayout* WindowRows::_build_bar() {
  auto* row = wrap_row(WrapLayout::Anchor::Right, 8, 4, 8, 4);
  export_button = new QPushButton("受信データを保存");
  bigger_button = new QPushButton("A＋");
  size_label = new QLabel;
  smaller_button = new QPushButton("A－");
  // Seen from the right edge inwards: the export button, A＋, the size, A－.
  row->add(smaller_button);
  row->add(size_label, 4, 4);
  row->add(bigger_button, 0, 16);
  row->add(export_button);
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
}

QString plain_tooltip(const QString& text) {
  return Qt::mightBeRichText(text) ? QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>") : text;
}

#include "app/char_widths.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

namespace {

// QLineEdit keeps 2 pixels between its frame and the text on each side.
constexpr int LINE_EDIT_MARGIN = 2;

// A character is the width of "0", as Tk measures it: the OS/2 average of a CJK
// font is a full-width character and would double every field.
QSize text_size(const QFont& font, int chars) {
  const QFontMetrics metrics(font);
  return QSize(chars * metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
}

}  // namespace

int line_edit_width(const QLineEdit* edit, const QFont& font, int chars) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  option.features = QStyleOptionFrame::None;
  const QMargins text = edit->textMargins();
  QSize content = text_size(font, chars);
  content.rwidth() += 2 * LINE_EDIT_MARGIN + text.left() + text.right();
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit).width();
}

int combo_box_width(const QComboBox* combo, const QFont& font, int chars) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text_size(font, chars), combo).width();
}

int push_button_width(const QPushButton* button, const QFont& font, int chars) {
  QStyleOptionButton option;
  option.initFrom(button);
  // No text in the option: styles widen buttons with text to a minimum width.
  return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text_size(font, chars), button).width();
}

#include "app/text_size.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace {

// Class names that stand for the interface's text, menu and heading fonts.
const char* const TEXT_CLASSES[] = {"QLineEdit", "QTextEdit", "QPlainTextEdit"};
const char* const MENU_CLASSES[] = {"QMenu", "QMenuBar"};
const char* const HEADING_CLASSES[] = {"QHeaderView", "QGroupBox"};

struct KeyAction {
  int key;
  bool keypad;
  int step;  // 0: back to the default size
};

const KeyAction KEY_ACTIONS[] = {
    {Qt::Key_Plus, false, +1},  {Qt::Key_Equal, false, +1}, {Qt::Key_Plus, true, +1},
    {Qt::Key_Minus, false, -1}, {Qt::Key_Minus, true, -1},  {Qt::Key_0, false, 0},
};

// Ctrl everywhere; Command as well on macOS, where Qt reports Command as
// Control and the Control key as Meta. Elsewhere Meta is the Super key, which
// the bindings must not take.
std::vector<Qt::KeyboardModifier> key_modifiers() {
  std::vector<Qt::KeyboardModifier> out{Qt::ControlModifier};
#ifdef Q_OS_MACOS
  out.push_back(Qt::MetaModifier);
#endif
  return out;
}

// The physical Ctrl key as Qt reports it.
Qt::KeyboardModifier ctrl_key() {
#ifdef Q_OS_MACOS
  if (!QCoreApplication::testAttribute(Qt::AA_MacDontSwapCtrlAndMeta)) return Qt::MetaModifier;
#endif
  return Qt::ControlModifier;
}

bool is_printable(const QString& text) {
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

QFont sized(QFont font, int points) {
  font.setPointSize(points);
  return font;
}

}  // namespace

int TextSize::clamp_size(int n) { return std::clamp(n, MIN_SIZE, MAX_SIZE); }

int TextSize::interface_size(int n) {
  const int tenths = 7 * n;
  int whole = tenths / 10;
  const int rest = tenths % 10;
  if (rest > 5 || (rest == 5 && whole % 2 != 0)) ++whole;
  return std::max(10, whole);
}

TextSize::TextSize(int start_size, Widgets widgets, Hooks hooks, QObject* parent)
    : QObject(parent),
      _size(start_size),
      _widgets(widgets),
      _hooks(std::move(hooks)),
      _default_font(QApplication::font()),
      _text_font(QApplication::font("QLineEdit")),
      _menu_font(QApplication::font("QMenu")),
      _heading_font(QApplication::font("QHeaderView")) {
  if (_widgets.smaller) connect(_widgets.smaller, &QPushButton::clicked, this, [this] { bump(-STEP); });
  if (_widgets.bigger) connect(_widgets.bigger, &QPushButton::clicked, this, [this] { bump(+STEP); });
}

TextSize::~TextSize() {
  if (_installed && qApp) qApp->removeEventFilter(this);
}

void TextSize::apply_size() {
  _size = clamp_size(_size);
  const int n = _size;
  if (_hooks.set_fonts) _hooks.set_fonts(n);

  // Without a class name setFont drops every class font, so it goes first.
  const int ui = interface_size(n);
  QApplication::setFont(sized(_default_font, ui));
  for (const char* name : TEXT_CLASSES) QApplication::setFont(sized(_text_font, ui), name);
  for (const char* name : MENU_CLASSES) QApplication::setFont(sized(_menu_font, ui), name);
  for (const char* name : HEADING_CLASSES) QApplication::setFont(sized(_heading_font, ui), name);

  if (QComboBox* box = _widgets.engine_box) {
    box->setFont(QApplication::font());
    box->view()->setFont(QApplication::font());
  }
  if (_widgets.size_label) _widgets.size_label->setText(QStringLiteral("文字 %1").arg(n));

  if (_hooks.applied) _hooks.applied(n);
}

void TextSize::bump(int d) {
  _size = clamp_size(_size) + d;
  apply_size();
}

void TextSize::reset_size() {
  _size = DEFAULT_SIZE;
  apply_size();
}

void TextSize::install_bindings() {
  if (_installed) return;
  _keys.clear();
  for (Qt::KeyboardModifier modifier : key_modifiers()) {
    for (const KeyAction& action : KEY_ACTIONS) {
      _keys.push_back({modifier, action.key, action.keypad, action.step});
    }
  }
  qApp->installEventFilter(this);
  _installed = true;
}

bool TextSize::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      return _key_press(watched, static_cast<QKeyEvent*>(event));
    case QEvent::Wheel:
      return _wheel(static_cast<QWheelEvent*>(event));
    default:
      return false;
  }
}

bool TextSize::_key_press(QObject* watched, QKeyEvent* event) {
  // One key press reaches the filter once per receiver: its window, the focus
  // widget, then each parent while nobody accepts it. Act on the focus widget
  // only (or on the window widget when nothing has the focus).
  if (!watched->isWidgetType()) return false;
  // An open popup (the search field's completion list) takes the keys first, the
  // way the toolkit delivers them, and hands them to its field past this filter.
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* focus = QApplication::focusWidget();
  if (popup) focus = popup->focusWidget() ? popup->focusWidget() : popup;
  if (focus ? watched != focus : !static_cast<QWidget*>(watched)->isWindow()) return false;

  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  bool held = false;
  bool acted = false;
  for (const KeyBinding& binding : _keys) {
    if (!modifiers.testFlag(binding.modifier)) continue;
    held = true;
    if (binding.key != event->key() || binding.keypad != keypad) continue;
    acted = true;
    if (binding.step == 0) {
      reset_size();
    } else {
      bump(binding.step);
    }
    break;
  }
  // Text widgets type the character of a keypad key even with Ctrl held.
  return held && ((keypad && is_printable(event->text())) || (popup && acted));
}

bool TextSize::_wheel(QWheelEvent* event) {
  if (!event->modifiers().testFlag(ctrl_key())) return false;
  // Touchpads send events without an amount as a gesture starts and ends.
  const int amount = event->angleDelta().y();
  if (amount != 0) bump(amount > 0 ? +1 : -1);
  return true;
}

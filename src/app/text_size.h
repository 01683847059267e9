#pragma once

#include <QFont>
#include <QObject>

#include <functional>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QWheelEvent;

// One whole-number text size for every font of the main window: the window's
// own fonts through `set_fonts` and, scaled down, the application's interface
// fonts. Also owns the application-wide Ctrl+key and Ctrl+wheel bindings.
class TextSize : public QObject {
  Q_OBJECT

 public:
  static constexpr int MIN_SIZE = 10;
  static constexpr int MAX_SIZE = 40;
  static constexpr int DEFAULT_SIZE = 18;
  static constexpr int STEP = 2;

  static int clamp_size(int n);
  // max(10, 7n/10 rounded half to even).
  static int interface_size(int n);

  struct Hooks {
    // Sets the window's own fonts, and so its text, to size n.
    std::function<void(int n)> set_fonts;
    // Runs last at every apply, after the interface fonts changed: writes
    // the settings.
    std::function<void(int n)> applied;
  };

  // The bar's widgets of the size, and the drop-down that follows the
  // interface font. Any may be null.
  struct Widgets {
    QComboBox* engine_box = nullptr;
    QLabel* size_label = nullptr;
    QPushButton* smaller = nullptr;  // "A－": one step of STEP down
    QPushButton* bigger = nullptr;   // "A＋": one step of STEP up
  };

  TextSize(int start_size, Widgets widgets, Hooks hooks, QObject* parent = nullptr);
  ~TextSize() override;

  int size() const { return _size; }
  // Takes n as the size; the next apply clamps and applies it.
  void set_size(int n) { _size = n; }

  void apply_size();
  void bump(int d);
  void reset_size();

  // Installs the Ctrl/Command key and Ctrl+wheel bindings on the application.
  void install_bindings();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct KeyBinding {
    Qt::KeyboardModifier modifier;
    int key;
    bool keypad;
    int step;  // 0: back to DEFAULT_SIZE
  };

  bool _key_press(QObject* watched, QKeyEvent* event);
  bool _wheel(QWheelEvent* event);

  int _size;
  Widgets _widgets;
  Hooks _hooks;
  std::vector<KeyBinding> _keys;
  bool _installed = false;
  // Interface fonts as the platform gave them; only their sizes change.
  QFont _default_font;
  QFont _text_font;
  QFont _menu_font;
  QFont _heading_font;
};

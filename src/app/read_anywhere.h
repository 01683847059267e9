#pragma once

#include "app/instance_message.h"
#include "app/scan_rules.h"

#include <QClipboard>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MainWindow;
class PopupWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;

// Reading in any program: what another program selects (X11's primary selection) or copies
// opens the pop-up, the tray icon keeps the program at hand, and the work a second start
// hands over arrives here. With every option off nothing is read and nothing is shown.
class ReadAnywhere : public QObject {
  Q_OBJECT

 public:
  // Settings members.
  static constexpr const char* SCAN_SELECTION = "scan_selection";
  static constexpr const char* SCAN_MODIFIER = "scan_selection_modifier";  // ctrl, alt, shift, meta, none
  static constexpr const char* SCAN_CLIPBOARD = "scan_clipboard";
  static constexpr const char* SCAN_DOUBLE_COPY = "scan_double_copy";
  static constexpr const char* SCAN_MAX_CHARS = "scan_max_chars";
  static constexpr const char* TRAY_TOLD = "tray_notice_shown";

  static constexpr const char* SELECTION_TEXT = "選択範囲を調べる";
  static constexpr const char* CLIPBOARD_TEXT = "コピーしたら調べる";
  static constexpr const char* DOUBLE_COPY_TEXT = "2回コピーしたら調べる";
  static constexpr const char* MENU_TEXT = "どこでも調べる";
  static constexpr const char* TRAY_NOTE = "トレイで動作を続けます。終了はトレイのメニューから選べます。";

  // What the desktop is and holds; tests stand in for it.
  struct Desktop {
    std::function<QString(QClipboard::Mode)> read;
    std::function<bool(QClipboard::Mode)> own;  // one of our windows put it there
    std::function<Qt::KeyboardModifiers()> modifiers;
    std::function<QPoint()> pointer;
    std::function<scan::Clock::time_point()> now;
    bool wayland = false;
    bool selection = true;  // the platform has a primary selection
    bool tray = true;       // the desktop offers a tray
  };
  static Desktop real_desktop();

  ReadAnywhere(MainWindow& window, Desktop desktop = real_desktop(), QObject* parent = nullptr);
  ~ReadAnywhere() override;

  // Work handed over by a second start, or given to this one on its command line.
  void handle(const instance::Message& message);
  // A change of the selection or the clipboard, as the clipboard reports it.
  void changed(QClipboard::Mode mode);

  PopupWindow& popup() { return *_popup; }
  const scan::Rules& rules() const { return _rules; }
  scan::Verdict last_verdict() const { return _last_verdict; }
  QSystemTrayIcon* tray() const { return _tray; }
  bool in_tray() const;
  // The options' actions, shared by the window's menu and the tray's.
  QAction* selection_action() const { return _selection; }
  QAction* clipboard_action() const { return _clipboard; }
  QAction* double_copy_action() const { return _double_copy; }
  // The submenu of the main window's result menu.
  void add_menu(QMenu* menu);

 protected:
  // Closing the main window while the tray icon is there keeps the program running.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _read_settings();
  void _save_settings();
  void _apply();
  void _make_actions();
  void _make_tray();
  void _open(const std::string& text, std::optional<QPoint> pointer);
  void _show_window();
  void _quit();

  MainWindow& _window;
  Desktop _desktop;
  scan::Rules _rules;
  scan::Verdict _last_verdict = scan::Verdict::off;
  std::unique_ptr<PopupWindow> _popup;
  QSystemTrayIcon* _tray = nullptr;
  std::unique_ptr<QMenu> _tray_menu;
  QAction* _selection = nullptr;
  QAction* _clipboard = nullptr;
  QAction* _double_copy = nullptr;
  std::vector<QAction*> _modifier_actions;
  std::vector<std::function<void()>> _after_popup;  // the window's actions waiting for the pop-up
  std::vector<std::function<void()>> _after_window;  // the pop-up's waiting for the window
  bool _quitting = false;
  bool _hidden_to_tray = false;
  std::shared_ptr<char> _alive = std::make_shared<char>();
};

/*
 * Each clipboard or selection change enters through changed(), which fills a scan::Change from the
 * Desktop callables, has _rules judge it and, on an open verdict, passes the text through _open()
 * to the pop-up. Messages to handle() reach the window or the pop-up without that judgement. The
 * constructor ties the two windows together, so that each queues its work while the other is busy.
 * The options live in _rules: the menu actions change and save them there, and _apply() fits the
 * tray icon and the quit rule to them.
 */
#include "app/read_anywhere.h"

#include "app/card_meanings.h"
#include "app/main_window.h"
#include "app/popup_window.h"
#include "app/result_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <array>
#include <utility>

namespace {

struct ModifierChoice {
  scan::Modifier modifier;
  const char* code;
  const char* label;
  Qt::KeyboardModifier key;
};

// The row order is the menu order. The codes are what the settings store, so a renamed code no
// longer matches a stored value and the default modifier applies.
constexpr std::array<ModifierChoice, 5> MODIFIERS{{
    {scan::Modifier::ctrl, "ctrl", "Ctrlを押しながら選択", Qt::ControlModifier},
    {scan::Modifier::alt, "alt", "Altを押しながら選択", Qt::AltModifier},
    {scan::Modifier::shift, "shift", "Shiftを押しながら選択", Qt::ShiftModifier},
    {scan::Modifier::meta, "meta", "Superを押しながら選択", Qt::MetaModifier},
    {scan::Modifier::none, "none", "選択するだけで", Qt::NoModifier},
}};

const ModifierChoice& choice_of(scan::Modifier modifier) {
  for (const ModifierChoice& choice : MODIFIERS) {
    if (choice.modifier == modifier) return choice;
  }
  // A modifier without a row counts as ctrl, so callers can use the reference unchecked.
  return MODIFIERS[0];
}

bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

// The callables ask Qt afresh at each call, while wayland, selection and tray are sampled once,
// here.
ReadAnywhere::Desktop ReadAnywhere::real_desktop() {
  Desktop desktop;
  desktop.read = [](QClipboard::Mode mode) { return QGuiApplication::clipboard()->text(mode); };
  desktop.own = [](QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
  };
  desktop.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
  desktop.pointer = [] { return QCursor::pos(); };
  desktop.now = [] { return scan::Clock::now(); };
  desktop.wayland = on_wayland();
  // Never asked on Wayland: touching the selection there has crashed Qt's client.
  desktop.selection = !desktop.wayland && QGuiApplication::clipboard()->supportsSelection();
  desktop.tray = QSystemTrayIcon::isSystemTrayAvailable();
  return desktop;
}

ReadAnywhere::ReadAnywhere(MainWindow& window, Desktop desktop, QObject* parent)
    : QObject(parent), _window(window), _desktop(std::move(desktop)) {
  PopupWindow::Hooks hooks;
  hooks.prepare = [this] { _window.prepare(); };
  hooks.keep_english = [this] { return _window.keep_english_box()->isChecked(); };
  hooks.examples = [this] { return _window.examples_box()->isChecked(); };
  // One Translator for both windows and the kanji cards: the pop-up waits for the others.
  hooks.wait_turn = [this](std::function<void()> retry) {
    // True means that `retry` was queued and runs later; false means that the pop-up may start
    // now.
    if (_window.state().busy) {
      _after_window.push_back(std::move(retry));
      return true;
    }
    if (_window.card_meanings().running()) {
      _window.card_meanings().after_turn(std::move(retry));
      return true;
    }
    return false;
  };
  hooks.finished = [this] {
    // The list is emptied before its actions run, so one that queues again lands in a fresh list
    // and does not disturb this loop.
    for (auto& action : std::exchange(_after_popup, {})) action();
  };
  hooks.open_in_main = [this](const std::string& word) {
    _show_window();
    _window.search_word(word);
  };
  hooks.kanji.lookup = [this](char32_t code) -> std::optional<Kanji> {
    const auto kanji = _window.kanji_source().dictionary();
    return kanji ? kanji->find(code) : std::nullopt;
  };
  hooks.kanji.meanings = [this](const std::vector<std::string>& english, bool ask) {
    return _window.card_meanings().shown(english, ask);
  };
  _popup = std::make_unique<PopupWindow>(_window.flow().sources().sibling(_window.config()), _window.fonts(),
                                         _window.paths().error_log, std::move(hooks));
  _popup->kanji_hover()->set_delay(_window.config().kanji_card_delay_ms);
  // The reverse of wait_turn: the window's flow sees whether the pop-up is busy and leaves its
  // action in _after_popup, which hooks.finished runs.
  _window.flow().set_turn({[this] { return _popup->flow().state().busy; },
                           [this](std::function<void()> action) { _after_popup.push_back(std::move(action)); }});
  // The window's flow keeps its listeners for good: this one does nothing once we are gone.
  _window.flow().on_finished([this, alive = std::weak_ptr<char>(_alive)] {
    // Tested before any member is touched, since `this` may already be destroyed when the flow
    // calls.
    if (!alive.expired()) {
      for (auto& action : std::exchange(_after_window, {})) action();
    }
  });

  // The order matters: the actions take their check marks from the options read here, and _apply()
  // needs the finished actions.
  _read_settings();
  _make_actions();
  _window.result_menu().extend = [this](QMenu* menu) { add_menu(menu); };
  _window.installEventFilter(this);
  connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &ReadAnywhere::changed);
  _apply();
}

// Takes back the filter and the callbacks that hold `this`; the on_finished listener is covered by
// _alive instead. The window is used here, so it must outlive this object.
ReadAnywhere::~ReadAnywhere() {
  _window.removeEventFilter(this);
  _window.result_menu().extend = nullptr;
  _window.flow().set_turn({});
  QGuiApplication::setQuitOnLastWindowClosed(true);
}

void ReadAnywhere::_read_settings() {
  const SettingsRecord& settings = _window.settings();
  scan::Options options;
  options.selection = settings.flag(SCAN_SELECTION, false);
  options.clipboard = settings.flag(SCAN_CLIPBOARD, false);
  options.double_copy = settings.flag(SCAN_DOUBLE_COPY, true);
  const std::string modifier = settings.text(SCAN_MODIFIER);
  // An unknown or empty code matches no row and leaves the default modifier.
  for (const ModifierChoice& choice : MODIFIERS) {
    if (modifier == choice.code) options.modifier = choice.modifier;
  }
  // Any stored value is possible: a whole number in range, else the default.
  if (const auto* max = settings.find(SCAN_MAX_CHARS); max && max->is_number_integer()) {
    // Checked as a signed number before the cast: a stored -1 fails n >= 1 here, but would be a
    // huge count as size_t.
    const auto n = max->get<std::int64_t>();
    if (n >= 1 && n <= static_cast<std::int64_t>(scan::MAX_CHARS_LIMIT)) options.max_chars = static_cast<std::size_t>(n);
  }
  options.wayland = _desktop.wayland;
  _rules.set_options(options);
}

// max_chars has no action that changes it, so it is read from the settings but not written here.
void ReadAnywhere::_save_settings() {
  SettingsRecord& settings = _window.settings();
  const scan::Options& options = _rules.options();
  settings.set(SCAN_SELECTION, options.selection);
  settings.set(SCAN_MODIFIER, choice_of(options.modifier).code);
  settings.set(SCAN_CLIPBOARD, options.clipboard);
  settings.set(SCAN_DOUBLE_COPY, options.double_copy);
  settings.save_conf();
}

void ReadAnywhere::_make_actions() {
  const auto toggle = [this](const char* text, bool on, void (*set)(scan::Options&, bool)) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setCheckable(true);
    // Set before the connection below, so the initial state neither saves nor applies anything.
    action->setChecked(on);
    connect(action, &QAction::toggled, this, [this, set](bool checked) {
      // Works on a copy of the current options, so the other members keep their values when the
      // whole set is put back.
      scan::Options options = _rules.options();
      set(options, checked);
      _rules.set_options(options);
      _save_settings();
      _apply();
    });
    return action;
  };
  const scan::Options& options = _rules.options();
  _selection = toggle(SELECTION_TEXT, options.selection, [](scan::Options& o, bool on) { o.selection = on; });
  _clipboard = toggle(CLIPBOARD_TEXT, options.clipboard, [](scan::Options& o, bool on) { o.clipboard = on; });
  _double_copy = toggle(DOUBLE_COPY_TEXT, options.double_copy, [](scan::Options& o, bool on) { o.double_copy = on; });
  // Where there is no selection to read, the option cannot be had.
  _selection->setEnabled(_desktop.selection);
  // The group makes the modifiers exclusive. The actions listen to triggered, not toggled: going
  // from ctrl to alt toggles two actions, but saves once.
  auto* group = new QActionGroup(this);
  for (const ModifierChoice& choice : MODIFIERS) {
    auto* action = new QAction(QString::fromUtf8(choice.label), group);
    action->setCheckable(true);
    action->setChecked(choice.modifier == options.modifier);
    action->setEnabled(_desktop.selection);
    connect(action, &QAction::triggered, this, [this, modifier = choice.modifier] {
      scan::Options changed = _rules.options();
      changed.modifier = modifier;
      _rules.set_options(changed);
      _save_settings();
    });
    _modifier_actions.push_back(action);
  }
}

// The actions are shared, not made anew, so a check mark set in one menu shows in the others too.
void ReadAnywhere::add_menu(QMenu* menu) {
  QMenu* sub = menu->addMenu(QString::fromUtf8(MENU_TEXT));
  sub->addAction(_selection);
  for (QAction* action : _modifier_actions) sub->addAction(action);
  sub->addSeparator();
  sub->addAction(_clipboard);
  sub->addAction(_double_copy);
}

void ReadAnywhere::_apply() {
  const scan::Options& options = _rules.options();
  const bool scanning = options.selection || options.clipboard;
  // A modifier can be picked only while reading the selection is both possible and switched on.
  for (QAction* action : _modifier_actions) action->setEnabled(_desktop.selection && options.selection);
  // The tray icon while the program reads in other programs, where the desktop has a tray.
  if (scanning && _desktop.tray && !_tray) _make_tray();
  // Once made, the icon is kept and only shown or hidden. This comes before the in_tray() calls
  // below, which depend on its visibility.
  if (_tray) _tray->setVisible(scanning);
  // A pop-up or a hidden window never keeps the program alive without the tray.
  QGuiApplication::setQuitOnLastWindowClosed(!in_tray());
  // The tray gone while the window was in it: the window comes back.
  if (!in_tray() && std::exchange(_hidden_to_tray, false) && !_quitting) _show_window();
}

// _tray stays null until reading is first switched on where there is a tray.
bool ReadAnywhere::in_tray() const { return _tray && _tray->isVisible(); }

void ReadAnywhere::_make_tray() {
  _tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
  _tray->setToolTip(MainWindow::title_text());
  // Held by a unique_ptr because setContextMenu() takes no ownership, and this object, not being a
  // widget, cannot be the menu's parent.
  _tray_menu = std::make_unique<QMenu>();
  _tray_menu->addAction(_selection);
  _tray_menu->addAction(_clipboard);
  _tray_menu->addSeparator();
  connect(_tray_menu->addAction(QStringLiteral("表示")), &QAction::triggered, this, [this] { _show_window(); });
  connect(_tray_menu->addAction(QStringLiteral("終了")), &QAction::triggered, this, [this] { _quit(); });
  _tray->setContextMenu(_tray_menu.get());
  connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) return;
    // A minimized window counts as hidden: the click brings it back.
    if (_window.isVisible() && !_window.isMinimized()) {
      _window.hide();
      // hide() sends no close event, so eventFilter() does not set this; _apply() needs it to
      // bring the window back if the icon goes.
      _hidden_to_tray = true;
    } else {
      _show_window();
    }
  });
}

void ReadAnywhere::_show_window() {
  _hidden_to_tray = false;
  _window.showNormal();
  _window.raise();
  _window.activateWindow();
}

void ReadAnywhere::_quit() {
  // Set before close(), whose event passes through eventFilter(): without it the window would only
  // hide in the tray.
  _quitting = true;
  _popup->hide();
  _window.close();
  // Needed because closing the last window does not end the program while the icon is visible.
  QCoreApplication::quit();
}

bool ReadAnywhere::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &_window || event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
  // With the tray icon there, closing the window hides it; the tray's 終了 ends the program.
  if (in_tray() && !_quitting) {
    // Ignoring the event refuses the close, and returning true below keeps it from the window's
    // own handler.
    event->ignore();
    _window.hide();
    _hidden_to_tray = true;
    if (!_window.settings().flag(TRAY_TOLD, false)) {
      _tray->showMessage(MainWindow::title_text(), QString::fromUtf8(TRAY_NOTE));
      _window.settings().set(TRAY_TOLD, true);
      _window.settings().save_conf();
    }
    return true;
  }
  _popup->hide();
  // Reached with the icon visible only when _quitting is set.
  if (in_tray()) QCoreApplication::quit();
  return false;
}

void ReadAnywhere::changed(QClipboard::Mode mode) {
  const bool selection = mode == QClipboard::Selection;
  // Other modes, such as the macOS find buffer, are passed over and leave _last_verdict as it was.
  if (mode != QClipboard::Selection && mode != QClipboard::Clipboard) return;
  const scan::Options& options = _rules.options();
  // Nothing is read that no option asks for; the selection never where there is none.
  if (selection && (!options.selection || !_desktop.selection || _desktop.wayland)) {
    _last_verdict = _desktop.wayland ? scan::Verdict::wayland : scan::Verdict::off;
    return;
  }
  if (!selection && !options.clipboard && !options.double_copy) {
    _last_verdict = scan::Verdict::off;
    return;
  }
  _popup->time_from_now();
  scan::Change change;
  change.source = selection ? scan::Source::selection : scan::Source::clipboard;
  change.own = _desktop.own(mode);
  change.at = _desktop.now();
  // For a change of our own the text stays empty and the modifier unread, yet the rules still get
  // to judge it.
  if (!change.own) {
    const Qt::KeyboardModifier key = choice_of(options.modifier).key;
    // NoModifier is zero, so the mask test could never pass for it and it needs its own case.
    // Further keys do no harm: Ctrl+Shift satisfies ctrl.
    change.modifier_held = selection && (key == Qt::NoModifier || (_desktop.modifiers() & key));
    // Read only when the rest allows: a long text from another program costs a round trip.
    change.text = _desktop.read(mode).left(static_cast<qsizetype>(4 * scan::MAX_CHARS_LIMIT)).toStdString();
  }
  _last_verdict = _rules.judge(change);
  if (_last_verdict == scan::Verdict::open) _open(change.text, _desktop.pointer());
}

void ReadAnywhere::_open(const std::string& text, std::optional<QPoint> pointer) {
  // Fonts are fetched at each opening, so a change in the main window shows in the next pop-up.
  _popup->set_fonts(_window.fonts());
  // On Wayland the pop-up gets no pointer position, whatever the caller passed.
  _popup->look_up(scan::cleaned(text), _desktop.wayland ? std::nullopt : pointer);
}

// Nothing here goes through _rules, so a message works with the options switched off and leaves
// _last_verdict alone.
void ReadAnywhere::handle(const instance::Message& message) {
  switch (message.kind) {
    case instance::Kind::show:
      _show_window();
      return;
    case instance::Kind::search:
      _show_window();
      _window.search_word(message.word);
      return;
    case instance::Kind::popup:
      _open(message.word, _desktop.pointer());
      return;
    case instance::Kind::selection: {
      // Asked for by the user: any text, the options aside. The clipboard where there is no selection.
      QString text = _desktop.selection ? _desktop.read(QClipboard::Selection) : QString();
      // A selection of nothing but white space counts as none and falls back to the clipboard.
      if (text.trimmed().isEmpty()) text = _desktop.read(QClipboard::Clipboard);
      // Cut before cleaning, which bounds the work on a very long text. If nothing is left, no
      // pop-up opens.
      const std::string cleaned = scan::cleaned(text.left(4 * static_cast<qsizetype>(scan::MAX_CHARS_LIMIT)).toStdString());
      if (!cleaned.empty()) _open(cleaned, _desktop.pointer());
      return;
    }
  }
}

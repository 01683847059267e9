#pragma once

#include "app/fonts.h"
#include "app/kanji_card.h"
#include "app/search_flow.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;
class ResultView;
class WordLinks;

// A small frameless window near the pointer with the first portion of a search, in the
// main window's rows, text size and translation. It never takes the keyboard focus from the
// program being read: it is shown without activating. Escape (once it has been clicked), a
// click in another of our windows, the window losing the focus it was given, or the pointer
// away from it for a moment close it, unless it is pinned.
class PopupWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* OPEN_TEXT = "メインウィンドウで開く";
  static constexpr const char* PIN_TEXT = "固定";
  static constexpr int AWAY_MS = 600;

  struct Hooks {
    // The options' keys and engine to the Translator, nothing saved.
    std::function<void()> prepare;
    std::function<bool()> keep_english;
    std::function<bool()> examples;
    // The Translator serves one action at a time: true when `retry` will run once it is free.
    std::function<bool(std::function<void()> retry)> wait_turn;
    // The pop-up's action ended: others waiting for the Translator may go.
    std::function<void()> finished;
    // The whole search of this word in the main window.
    std::function<void(const std::string& word)> open_in_main;
    KanjiHover::Hooks kanji;
  };

  PopupWindow(SearchSources sources, const AppFonts& fonts, std::string error_log_path, Hooks hooks);
  ~PopupWindow() override;

  // Searches `text` and shows the pop-up at `pointer` (global), or centred on the screen.
  // A search asked for while one runs follows it.
  void look_up(const std::string& text, std::optional<QPoint> pointer);
  void set_fonts(const AppFonts& fonts);
  // Where the logged time to the painted rows starts (a change of the selection).
  void time_from_now();
  void set_away_delay(int ms) { _away.setInterval(ms); }

  SearchFlow& flow() { return *_flow; }
  const SearchFlow& flow() const { return *_flow; }
  bool pinned() const;
  void set_pinned(bool on);
  ResultView* result_view() const { return _view; }
  QLabel* status_label() const { return _status; }
  QPushButton* open_button() const { return _open; }
  QToolButton* pin_button() const { return _pin; }
  KanjiHover* kanji_hover() const { return _hover; }
  // The away timer runs: the pointer has left and the pop-up closes when it ends.
  bool closing_soon() const { return _away.isActive(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  // A click in another window of ours closes it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place(std::optional<QPoint> pointer);
  // Now, or once the Translator or the running search is free.
  void _start(const std::string& text);
  void _set_status(const std::string& text);

  std::shared_ptr<Poster> _poster;
  Hooks _hooks;
  AppFonts _fonts;
  std::unique_ptr<SearchFlow> _flow;
  QLabel* _status = nullptr;
  QPushButton* _open = nullptr;
  QToolButton* _pin = nullptr;
  ResultView* _view = nullptr;
  WordLinks* _links = nullptr;
  KanjiHover* _hover = nullptr;
  QTimer _away;
  std::optional<std::string> _waiting;  // asked for while a search ran
  QElapsedTimer _timing;  // from the look-up, when its timing is logged
  bool _painting = false;
};

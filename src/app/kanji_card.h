#pragma once

#include "kanji/kanji_dictionary.h"

#include <QFont>
#include <QFrame>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QTextEdit;

// One line of a card: a fixed Ukrainian label and its value.
struct CardField {
  std::string label;
  std::string value;
  bool operator==(const CardField&) const = default;
};

// The fields of a kanji's card, with the meanings as they are to be shown (Ukrainian where
// known). Fields the file does not give are left out.
std::vector<CardField> card_fields(const Kanji& kanji, const std::vector<std::string>& meanings);

// A kanji's card: the kanji large, its fields, and the credit at its foot. A tool-tip window:
// it never takes the focus.
class KanjiCard : public QFrame {
  Q_OBJECT

 public:
  static constexpr const char* CREDIT = "KANJIDIC2 (© EDRDG)";
  static constexpr int KANJI_SCALE = 3;

  explicit KanjiCard(QWidget* parent = nullptr);

  // Fills the card; `font` is the text size's body font, the kanji is drawn larger.
  void fill(const Kanji& kanji, const std::vector<std::string>& meanings, const QFont& font,
            const QFont& japanese);
  // Shows it beside `beside` (global coordinates), inside the screen.
  void show_beside(const QRect& beside);

  const Kanji& kanji() const { return _kanji; }
  // What the card shows, line by line, for tests and the screenshot check.
  QString text() const;
  QLabel* kanji_label() const { return _big; }

 private:
  Kanji _kanji;
  QLabel* _big;
  QGridLayout* _fields;
  QLabel* _credit;
};

// Shows a kanji's card when the pointer rests on a kanji of Japanese text in a text view
// (fragments tagged head or jp), and hides it when the pointer moves away, the view scrolls
// or its text changes.
class KanjiHover : public QObject {
  Q_OBJECT

 public:
  static constexpr int DELAY_MS = 300;

  struct Hooks {
    // The kanji's data; nothing while the data are loading or could not be read.
    std::function<std::optional<Kanji>(char32_t)> lookup;
    // The meanings to show now; `ask` lets it start a translation.
    std::function<std::vector<std::string>(const std::vector<std::string>& english, bool ask)> meanings;
  };

  KanjiHover(QTextEdit* view, Hooks hooks);
  ~KanjiHover() override;

  void set_delay(int ms) { _rest.setInterval(ms); }
  void set_fonts(const QFont& body, const QFont& japanese);
  // Fills the shown card again (new translations, a new text size).
  void refresh(bool ask = false);
  void hide_card();

  struct Spot {
    int position = -1;  // in the document
    char32_t code = 0;
    QRect rect;  // viewport coordinates
  };
  // The kanji of Japanese text under a point of the viewport.
  std::optional<Spot> kanji_at(const QPoint& viewport_pos) const;

  KanjiCard* card() const { return _card; }
  bool card_shown() const { return _card->isVisible(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _point(const QPoint& pos);
  void _show();

  QTextEdit* _view;
  QWidget* _viewport;
  Hooks _hooks;
  QTimer _rest;
  std::optional<Spot> _pending;
  std::optional<Spot> _shown;
  QFont _body;
  QFont _japanese;
  KanjiCard* _card;
};

#pragma once

#include "app/embedded_button.h"
#include "app/text_styles.h"
#include "view/display_rows.h"

#include <QTextEdit>

class QMimeData;

#include <optional>
#include <string>
#include <vector>

class QPushButton;

// Characters above U+FFFF replaced by U+FFFD.
QString bmp(const QString& text);

// The scrolling, styled result view. Not read-only: the user may type into
// it, and every showing replaces the whole content.
class ResultView : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr const char* MORE_TEXT = "More Words ＞";
  // A split text's row shows about this many lines of words, then a "…" that unfolds it.
  static constexpr int SPLIT_LINES = 3;
  // The word of that "…" link: no search word is a control character.
  static constexpr const char* UNFOLD_LINK = "\x01unfold";

  struct Page {
    const std::vector<DisplayRow>* rows = nullptr;
    std::string notice;
    std::optional<std::size_t> focus;
    bool done = false;
    bool busy = false;
    bool examples = true;  // the footer credits the example sentences' corpus
    bool names = false;    // and the names' dictionary
  };

  explicit ResultView(const TextStyles& styles, QWidget* parent = nullptr);

  // Replaces the content with the rows, the end text or the further-load
  // button, the footer and the notice, then scrolls to the focus row.
  void show_page(const Page& page);
  // Guarded insert: falls back on bmp() when the document refuses the text.
  // A non-empty `link` makes the text a word link (WordLinks).
  void put(QTextCursor& cursor, const std::string& text, const std::string& tag, const std::string& link = {});

  // New fonts for every style, also for the text already shown.
  void set_styles(const TextStyles& styles);
  const TextStyles& styles() const { return _styles; }
  void set_button_font(const QFont& font) { _button.set_font(font); }
  // A strip of `height` pixels above the text, for a bar that must not cover it.
  void set_top_room(int height) { setViewportMargins(0, height, 0, 0); }

  // Whether the next showings give a split text's row whole.
  void set_split_unfolded(bool unfolded) { _split_unfolded = unfolded; }

  QPushButton* more_button() const { return _button.button(); }
  const EmbeddedButton& embedded() const { return _button; }

  // Names only the data a page can show: no example corpus for a source without examples.
  static std::string footer_text(bool examples = true, bool names = false);

 signals:
  void more_requested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A copy leaves out the joiners that keep a split text's words whole.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void _restyle_text();
  void _scroll_to(const QTextCursor& mark);
  void _put_split(QTextCursor& cursor, const DisplayRow& row);

  TextStyles _styles;
  EmbeddedButton _button;
  bool _split_unfolded = false;
};

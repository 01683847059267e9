/*
 * Cuts the parts of display rows into plain and clickable pieces, and reports clicks on linked
 * text in a QTextEdit. link_pieces pairs each piece with the word to search, while WordLinks reads
 * such a word back from the character format under the mouse. A click runs from press to release
 * to the _click timer, and only the timeout emits word_clicked; _pressed_at, _pressed_word and
 * _pending_word carry it between those steps. The event filter only watches: it returns false
 * throughout, so the view still handles every event itself.
 */
#include "app/word_links.h"

#include "app/kanji_rows.h"
#include "common/text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Notes after which a `jp` part lists words, joined with "、".
const char* const LIST_NOTES[] = {"他の表記: ", "  → див. також: "};
// Takes several bytes in UTF-8, so link_pieces steps over it by its size and not by one.
const std::string WORD_SEPARATOR = "、";
const std::string READING_OPEN = "【";

// The note must stand directly before the part and match in full, spaces included. The test for
// index 0 comes first because i - 1 would wrap around.
bool lists_words(const DisplayRow& row, std::size_t i) {
  if (i == 0 || row.parts[i].tag != "jp" || row.parts[i - 1].tag != "note") return false;
  for (const char* note : LIST_NOTES) {
    if (row.parts[i - 1].text == note) return true;
  }
  return false;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// "有る【ある】" is cut at the bracket and "有る 1" loses its number, so both give "有る". A text that
// starts with the bracket is kept, as cutting there would leave nothing to search.
std::string search_word_of(const std::string& shown) {
  std::string word = shown;
  if (const auto open = word.find(READING_OPEN); open != std::string::npos && open > 0) word.resize(open);
  word = text::trim(word);
  // A cross-reference may name the sense it points at: "有る 1".
  if (const auto space = word.rfind(' '); space != std::string::npos && all_digits(word.substr(space + 1))) {
    const std::string before = text::trim(word.substr(0, space));
    if (!before.empty()) word = before;
  }
  return word;
}

// An index past the row's parts throws std::out_of_range. A part that is neither a headword, a
// split word nor a list comes back as one piece without a word.
std::vector<LinkPiece> link_pieces(const DisplayRow& row, std::size_t part_index) {
  const RowPart& part = row.parts.at(part_index);
  if (row.kind == "head" && part.tag == "head") return {{part.text, text::trim(part.text)}};
  if (row.kind == "split" && part.tag == "jp") return {{part.text, text::trim(part.text)}};
  // A kanji card's readings.
  const bool readings = row.kind == "kanji_info" && part.tag == "jp";
  if (!readings && !lists_words(row, part_index)) return {{part.text, ""}};
  const auto word_of = readings ? reading_word : search_word_of;

  // "A、B" gives "A", "、" and "B", the separator with no word. Separators are kept even beside an
  // empty item, so the pieces joined together still equal the part's text.
  std::vector<LinkPiece> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = part.text.find(WORD_SEPARATOR, start);
    const std::string item = part.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!item.empty()) pieces.push_back({item, word_of(item)});
    if (end == std::string::npos) break;
    pieces.push_back({WORD_SEPARATOR, ""});
    start = end + WORD_SEPARATOR.size();
  }
  // Only an empty text gets here without pieces; the caller still receives one.
  if (pieces.empty()) pieces.push_back({part.text, ""});
  return pieces;
}

// The view is the QObject parent, so this object is deleted with it.
WordLinks::WordLinks(QTextEdit* view) : QObject(view), _view(view), _viewport(view->viewport()) {
  _click.setSingleShot(true);
  _click.setInterval(QApplication::doubleClickInterval());
  connect(&_click, &QTimer::timeout, this, [this] {
    // A selection made meanwhile (a double click, shift+click) wins.
    if (_view->textCursor().hasSelection() || _pending_word.isEmpty()) return;
    emit word_clicked(_pending_word);
  });
  // Without tracking, Qt reports moves only while a button is held, and the hand cursor would not
  // appear on hovering.
  _viewport->setMouseTracking(true);
  _viewport->installEventFilter(this);
}

// Viewport positions leave out scrolling: at y 20 with the view scrolled down by 300, the layout
// is asked about y 320. A format without the property gives an empty string.
QString WordLinks::link_at(const QPoint& viewport_pos) const {
  const QPointF in_document = QPointF(viewport_pos) + QPointF(_view->horizontalScrollBar()->value(),
                                                              _view->verticalScrollBar()->value());
  const QTextFormat format = _view->document()->documentLayout()->formatAt(in_document);
  return format.property(LINK_PROPERTY).toString();
}

// Acts only when the mouse crosses a link's edge. Saving the cursor on each move would store the
// hand as the normal one.
void WordLinks::_hover(const QPoint& pos) {
  const bool over = !link_at(pos).isEmpty();
  if (over == _over_link) return;
  if (over) {
    _normal_cursor = _viewport->cursor();
    _viewport->setCursor(Qt::PointingHandCursor);
  } else {
    _viewport->setCursor(_normal_cursor);
  }
  _over_link = over;
}

bool WordLinks::eventFilter(QObject* watched, QEvent* event) {
  // Only the stored pointer: the viewport also reports while the view dies.
  if (watched != _viewport) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint pos = mouse->position().toPoint();
      if (mouse->buttons() == Qt::NoButton) {
        _hover(pos);
      } else if (_pressed_at && (pos - *_pressed_at).manhattanLength() >= QApplication::startDragDistance()) {
        _pressed_at.reset();  // a drag selects text
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Any new press cancels a word still waiting, so the second press of a double click never
      // lets the first report.
      _click.stop();
      _pressed_at.reset();
      if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier) {
        _pressed_at = mouse->position().toPoint();
        _pressed_word = link_at(*_pressed_at);
      }
      break;
    }
    // Qt sends this in place of the second press. With _pressed_at cleared, the release that
    // follows starts no new wait.
    case QEvent::MouseButtonDblClick:
      _click.stop();
      _pressed_at.reset();
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const bool in_place = _pressed_at && mouse->button() == Qt::LeftButton &&
                            (mouse->position().toPoint() - *_pressed_at).manhattanLength() <
                                QApplication::startDragDistance();
      // The release must also lie over a link with the same word, since a small movement can end
      // on a neighbouring one.
      if (in_place && !_pressed_word.isEmpty() && link_at(mouse->position().toPoint()) == _pressed_word) {
        _pending_word = _pressed_word;
        _click.start();
      }
      _pressed_at.reset();
      break;
    }
    case QEvent::Leave:
      if (_over_link) {
        _viewport->setCursor(_normal_cursor);
        _over_link = false;
      }
      break;
    default:
      break;
  }
  return false;
}

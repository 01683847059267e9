#include "app/result_view.h"

#include "app/word_links.h"
#include "build_config.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <memory>

namespace {

constexpr int PAD_X = 10;
constexpr int PAD_Y = 8;

const char* const NO_RESULT = "見つかりませんでした。";
const char* const ALL_SHOWN = "（これで全部です）";
const char* const FOLDED = " …";
const QChar WORD_JOINER(0x2060);

// Block margins in a QTextDocument collapse (the gap is the larger of the two),
// so the space below a line is carried into the space above the next one.
struct SpaceCarry {
  int below = 0;

  void start_line(QTextCursor& cursor, QTextBlockFormat format, TextStyles::LineSpace space) {
    format.setTopMargin(space.above + below);
    format.setBottomMargin(0);
    cursor.setBlockFormat(format);
    below = space.below;
  }
};

TextStyles::LineSpace row_space(const DisplayRow& row) {
  TextStyles::LineSpace space = TextStyles::row_space(row.kind);
  if (!row.parts.empty()) {
    // A tag with spacing spaces the line it starts.
    const TextStyles::LineSpace tag = TextStyles::tag_space(row.parts.front().tag);
    space.above = std::max(space.above, tag.above);
    space.below = std::max(space.below, tag.below);
  }
  return space;
}

}  // namespace

QString bmp(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += QChar(QChar::ReplacementCharacter);
      ++i;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ResultView::footer_text(bool examples, bool names) {
  std::string footer = "辞書データ: JMdict/EDICT (© EDRDG)\u3000";
  if (names) footer += "人名データ: ENAMDICT (© EDRDG)\u3000";
  if (examples) footer += "例文: Tatoeba\u3000";
  return footer + "— " + build_config::SERVICE_LABEL + " より";
}

ResultView::ResultView(const TextStyles& styles, QWidget* parent)
    : QTextEdit(parent), _styles(styles), _button(this) {
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Thousands of rows go in at once; an undo history of them is of no use.
  document()->setUndoRedoEnabled(false);
  document()->setDocumentMargin(0);
  // The inner padding stays put while the text scrolls.
  setViewportMargins(PAD_X, PAD_Y, PAD_X, PAD_Y);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  set_styles(styles);
  connect(&_button, &EmbeddedButton::clicked, this, &ResultView::more_requested);
}

void ResultView::set_styles(const TextStyles& styles) {
  _styles = styles;
  // Each step below would lay the whole text out again, and the in-view button would ask
  // for its place after each. A document without a page size is not laid out: it is laid
  // out once, when its page size comes back.
  QTextDocument* doc = document();
  doc->documentLayout()->documentSize();  // nothing half laid out may go on at width 0
  const QSizeF page = doc->pageSize();
  doc->setPageSize(QSizeF(0, 0));
  setFont(_styles.fonts().body);
  doc->setDefaultFont(_styles.fonts().body);
  _restyle_text();
  doc->setPageSize(page);
}

void ResultView::_restyle_text() {
  struct Styled {
    int start;
    int length;
    std::string tag;
    QVariant link;
  };
  // Collected first: formatting a fragment may merge it with its neighbours.
  std::vector<Styled> styled;
  QTextDocument* doc = document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const QVariant tag = format.property(TextStyles::TAG_PROPERTY);
      if (tag.isValid()) {
        styled.push_back({fragment.position(), fragment.length(), tag.toString().toStdString(),
                          format.property(WordLinks::LINK_PROPERTY)});
      }
    }
  }
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  for (const Styled& piece : styled) {
    cursor.setPosition(piece.start);
    cursor.setPosition(piece.start + piece.length, QTextCursor::KeepAnchor);
    QTextCharFormat format = _styles.part(piece.tag);
    if (piece.link.isValid()) format.setProperty(WordLinks::LINK_PROPERTY, piece.link);
    cursor.setCharFormat(format);
  }
  cursor.endEditBlock();
}

void ResultView::put(QTextCursor& cursor, const std::string& text, const std::string& tag,
                     const std::string& link) {
  const QString chunk = QString::fromStdString(text);
  QTextCharFormat format = _styles.part(tag);
  if (!link.empty()) format.setProperty(WordLinks::LINK_PROPERTY, QString::fromStdString(link));
  const int start = cursor.position();
  cursor.insertText(chunk, format);
  if (chunk.isEmpty() || cursor.position() != start) return;
  cursor.insertText(bmp(chunk), format);
}

void ResultView::show_page(const Page& page) {
  _button.remove();
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  cursor.setBlockFormat(QTextBlockFormat());
  cursor.setBlockCharFormat(QTextCharFormat());

  const std::vector<DisplayRow> no_rows;
  const std::vector<DisplayRow>& rows = page.rows ? *page.rows : no_rows;
  if (rows.empty()) {
    put(cursor, NO_RESULT, "note");
    cursor.endEditBlock();
    verticalScrollBar()->setValue(0);
    return;
  }

  QTextCursor mark;
  SpaceCarry space;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DisplayRow& row = rows[i];
    if (page.focus == i) {
      mark = cursor;
      mark.setKeepPositionOnInsert(true);
    }
    space.start_line(cursor, TextStyles::row(row.kind), row_space(row));
    if (row.kind == "split") {
      _put_split(cursor, row);
    } else {
      for (std::size_t p = 0; p < row.parts.size(); ++p) {
        for (const LinkPiece& piece : link_pieces(row, p)) put(cursor, piece.text, row.parts[p].tag, piece.word);
      }
    }
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }
  space.start_line(cursor, QTextBlockFormat(), {});
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());

  if (page.done) {
    put(cursor, ALL_SHOWN, "note");
    cursor.insertBlock(QTextBlockFormat(), _styles.part("note"));
  } else {
    _button.insert(cursor, QString::fromUtf8(MORE_TEXT), !page.busy);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }
  put(cursor, footer_text(page.examples, page.names), "note");
  if (!page.notice.empty()) {
    cursor.insertBlock(QTextBlockFormat(), _styles.part("note"));
    put(cursor, page.notice, "note");
  }
  cursor.endEditBlock();
  _scroll_to(mark);
}

void ResultView::_put_split(QTextCursor& cursor, const DisplayRow& row) {
  // About SPLIT_LINES lines of the view, counted in wide characters of the Japanese font.
  const int wide = std::max(1, QFontMetrics(_styles.fonts().japanese).horizontalAdvance(QChar(0x6F22)));
  const qsizetype room = _split_unfolded ? -1 : SPLIT_LINES * std::max(8, viewport()->width() / wide);
  qsizetype used = 0;
  for (std::size_t p = 0; p < row.parts.size(); ++p) {
    const QString text = QString::fromStdString(row.parts[p].text);
    // Stop before a word that would pass the room, unless it is the last.
    if (room >= 0 && row.parts[p].tag == "jp" && p + 1 < row.parts.size() && used + text.size() > room) {
      put(cursor, FOLDED, "note", UNFOLD_LINK);
      return;
    }
    if (row.parts[p].tag != "note" || p > 0) used += text.size();  // the label is not counted
    for (const LinkPiece& piece : link_pieces(row, p)) {
      // Joined characters keep a word on one line: lines break between the words only.
      QString joined;
      const QString shown = QString::fromStdString(piece.text);
      for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i > 0 && !shown.at(i).isLowSurrogate() && row.parts[p].tag == "jp") joined += WORD_JOINER;
        joined += shown.at(i);
      }
      put(cursor, joined.toStdString(), row.parts[p].tag, piece.word);
    }
  }
}

QMimeData* ResultView::createMimeDataFromSelection() const {
  // Plain text only: the rich copy would carry the joiners too.
  const std::unique_ptr<QMimeData> copied(QTextEdit::createMimeDataFromSelection());
  QString text = copied ? copied->text() : QString();
  text.remove(WORD_JOINER);
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}

void ResultView::_scroll_to(const QTextCursor& mark) {
  // documentSize() finishes the layout, so the scroll range is complete.
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  layout->documentSize();
  if (mark.isNull()) {
    verticalScrollBar()->setValue(0);
    return;
  }
  const QRectF line = layout->blockBoundingRect(mark.block());
  verticalScrollBar()->setValue(static_cast<int>(line.top()));
}

void ResultView::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  _button.reposition();
}

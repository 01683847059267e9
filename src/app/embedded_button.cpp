#include "app/embedded_button.h"

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

EmbeddedButton::EmbeddedButton(QTextEdit* view) : _view(view) {
  auto* layout = view->document()->documentLayout();
  layout->registerHandler(OBJECT_TYPE, this);
  connect(layout, &QAbstractTextDocumentLayout::update, this, &EmbeddedButton::reposition);
  connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &EmbeddedButton::reposition);
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &EmbeddedButton::reposition);
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &EmbeddedButton::reposition);
}

QPushButton* EmbeddedButton::insert(QTextCursor& cursor, const QString& text, bool enabled) {
  remove();
  _button = new QPushButton(text, _view->viewport());
  // A child of the viewport would take the view's text font otherwise.
  _button->setFont(_font);
  _button->setEnabled(enabled);
  _button->setCursor(Qt::ArrowCursor);
  _button->hide();
  connect(_button, &QPushButton::clicked, this, &EmbeddedButton::clicked);

  QTextCharFormat format;
  format.setObjectType(OBJECT_TYPE);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
  // Moves with edits before the object, so it stays on it while the user types.
  _anchor = QTextCursor(cursor);
  _anchor.setPosition(cursor.position() - 1);
  return _button;
}

void EmbeddedButton::remove() {
  if (_button) {
    _button->hide();
    _button->deleteLater();
  }
  _button = nullptr;
  _anchor = QTextCursor();
}

void EmbeddedButton::set_font(const QFont& font) {
  _font = font;
  if (!_button) return;
  _button->setFont(font);
  if (_object_present()) {
    // The reserved size follows the button's new size.
    _view->document()->markContentsDirty(_anchor.position(), 1);
  }
  reposition();
}

bool EmbeddedButton::_object_present() const {
  if (_anchor.isNull()) return false;
  const int pos = _anchor.position();
  QTextDocument* doc = _view->document();
  if (doc->characterAt(pos) != QChar::ObjectReplacementCharacter) return false;
  QTextCursor probe(doc);
  probe.setPosition(pos + 1);
  return probe.charFormat().objectType() == OBJECT_TYPE;
}

QSizeF EmbeddedButton::_reserved() const {
  if (!_button) return {0, 0};
  const QSize hint = _button->sizeHint();
  return QSizeF(hint.width() + 2 * PAD_X, hint.height() + 2 * PAD_Y);
}

QSizeF EmbeddedButton::intrinsicSize(QTextDocument*, int, const QTextFormat&) { return _reserved(); }

void EmbeddedButton::drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) {
  // The button paints itself; the object only keeps its place.
}

QRectF EmbeddedButton::object_rect() const {
  if (!_object_present()) return {};
  const int pos = _anchor.position();
  const QTextBlock block = _view->document()->findBlock(pos);
  // Lays the block out if the document has not got that far yet.
  _view->document()->documentLayout()->blockBoundingRect(block);
  const QTextLayout* layout = block.layout();
  if (!layout) return {};
  const int in_block = pos - block.position();
  const QTextLine line = layout->lineForTextPosition(in_block);
  if (!line.isValid()) return {};
  const QSizeF size = _reserved();
  // Inline objects stand on the baseline: their ascent is their whole height.
  const QPointF top_left(line.cursorToX(in_block), line.y() + line.ascent() - size.height());
  return QRectF(layout->position() + top_left, size);
}

void EmbeddedButton::reposition() {
  if (!_button) return;
  const QRectF rect = object_rect();
  if (rect.isEmpty()) {
    // The user deleted the object character in the editable view.
    _button->hide();
    return;
  }
  const QPoint offset(_view->horizontalScrollBar()->value(), _view->verticalScrollBar()->value());
  _button->resize(_button->sizeHint());
  _button->move(rect.topLeft().toPoint() + QPoint(PAD_X, PAD_Y) - offset);
  _button->show();
}

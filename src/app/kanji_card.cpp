/*
 * Builds a kanji's card and decides when a text view shows it. Mouse moves over the viewport are
 * turned into a kanji's place in the document; once the pointer has rested there, the kanji is
 * looked up, the card filled and placed beside it. KanjiHover holds two places, the one waiting
 * for the timer and the one on show, and hiding the card clears both. The field list is made apart
 * from the widgets, so that other code can lay out the same fields in its own way.
 */
#include "app/kanji_card.h"

#include "app/text_styles.h"
#include "common/text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// kanji_rows.cpp compares field labels with its own copies of the on, kun and meaning texts, so a
// change to one of these must be made there too.
const char* const LABEL_ON = "Читання он";
const char* const LABEL_KUN = "Читання кун";
const char* const LABEL_MEANING = "Значення";
const char* const LABEL_STROKES = "Кількість рисок";
const char* const LABEL_GRADE = "Шкільний клас";
const char* const LABEL_FREQUENCY = "Частотність";
const char* const LABEL_LEVEL = "Старий рівень JLPT";
const char* const LABEL_RADICAL = "Ключ";
const char* const LIST_SEPARATOR = "、";
const char* const MEANING_SEPARATOR = "; ";
// Only printed after the rank, never used to check it: rank 120 reads "120 із 2500".
constexpr int FREQUENCY_OF = 2500;
constexpr int GAP = 6;

// KANJIDIC2's grades past the sixth: 8 the rest of the jōyō kanji, 9 and 10 the jinmeiyō.
std::string grade_text(int grade) {
  if (grade >= 1 && grade <= 6) return std::to_string(grade);
  if (grade == 8) return "дзьойо, середня школа";
  if (grade == 9 || grade == 10) return "дзіммейо (для імен)";
  // Grade 7 and anything above 10 have no wording here and appear as the bare number.
  return std::to_string(grade);
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A format without the property gives an empty string, so untagged text does not count as
// Japanese.
bool japanese_tag(const QTextCharFormat& format) {
  const QString tag = format.property(TextStyles::TAG_PROPERTY).toString();
  return tag == QLatin1String("head") || tag == QLatin1String("jp");
}

}  // namespace

// The order here is the order on the card. Zero in a numeric field means that it is not given, and
// `meanings` is used in place of the kanji's own list.
std::vector<CardField> card_fields(const Kanji& k, const std::vector<std::string>& meanings) {
  std::vector<CardField> out;
  if (!k.on.empty()) out.push_back({LABEL_ON, text::join(k.on, LIST_SEPARATOR)});
  if (!k.kun.empty()) out.push_back({LABEL_KUN, text::join(k.kun, LIST_SEPARATOR)});
  if (!meanings.empty()) out.push_back({LABEL_MEANING, text::join(meanings, MEANING_SEPARATOR)});
  if (k.strokes > 0) out.push_back({LABEL_STROKES, std::to_string(k.strokes)});
  if (k.grade > 0) out.push_back({LABEL_GRADE, grade_text(k.grade)});
  if (k.frequency > 0) {
    out.push_back({LABEL_FREQUENCY, std::to_string(k.frequency) + " із " + std::to_string(FREQUENCY_OF)});
  }
  if (k.jlpt > 0) out.push_back({LABEL_LEVEL, std::to_string(k.jlpt)});
  if (k.radical > 0) out.push_back({LABEL_RADICAL, "№ " + std::to_string(k.radical)});
  return out;
}

KanjiCard::KanjiCard(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  // Together with NoFocus this leaves the keyboard with the text view while the card is up.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 6);
  column->setSpacing(GAP);
  _big = new QLabel;
  _big->setTextFormat(Qt::PlainText);
  _big->setAlignment(Qt::AlignCenter);
  column->addWidget(_big);
  _fields = new QGridLayout;
  _fields->setHorizontalSpacing(10);
  _fields->setVerticalSpacing(2);
  column->addLayout(_fields);
  _credit = new QLabel(QString::fromUtf8(CREDIT));
  _credit->setTextFormat(Qt::PlainText);
  _credit->setAlignment(Qt::AlignRight);
  column->addWidget(_credit);
  hide();
}

void KanjiCard::fill(const Kanji& kanji, const std::vector<std::string>& meanings, const QFont& font,
                     const QFont& japanese) {
  _kanji = kanji;
  QFont big = japanese;
  // pointSize is -1 for a font sized in pixels, and the bound keeps the product a size that QFont
  // accepts.
  big.setPointSize(std::max(1, japanese.pointSize() * KANJI_SCALE));
  _big->setFont(big);
  _big->setText(qs(kanji.literal));

  // takeAt only releases the layout's item; the label still belongs to the card, so both are
  // deleted, or old fields would stay behind the new ones.
  while (QLayoutItem* item = _fields->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QFont label_font = font;
  label_font.setBold(true);
  int row = 0;
  for (const CardField& field : card_fields(kanji, meanings)) {
    auto* label = new QLabel(qs(field.label) + ":");
    label->setFont(label_font);
    label->setTextFormat(Qt::PlainText);
    auto* value = new QLabel(qs(field.value));
    const QFont& value_font = field.label == LABEL_ON || field.label == LABEL_KUN ? japanese : font;
    value->setFont(value_font);
    value->setTextFormat(Qt::PlainText);
    if (field.label == LABEL_MEANING) {
      // A long list of meanings wraps instead of widening the card past the screen.
      const QFontMetrics metrics(value_font);
      const int widest = metrics.averageCharWidth() * 40;
      value->setWordWrap(true);
      // A wrapping label may settle for a narrow, tall shape, so it gets a minimum width too. With
      // an average character of 8 pixels the limit is 320: a text 200 pixels wide gets at least
      // 201 and stays on one line, one of 900 gets 320 and wraps.
      value->setMinimumWidth(std::min(metrics.horizontalAdvance(value->text()) + 1, widest));
      value->setMaximumWidth(widest);
    }
    _fields->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
    _fields->addWidget(value, row, 1, Qt::AlignTop | Qt::AlignLeft);
    // A layout shows new labels of a visible card only later: the card's size must count them now.
    label->setVisible(true);
    value->setVisible(true);
    ++row;
  }
  QFont small = font;
  // Whole-number division rounds down: a body font of 11 points gives a credit of 8.
  small.setPointSize(std::max(1, font.pointSize() * 3 / 4));
  _credit->setFont(small);
  adjustSize();
}

// `place` reads the card's current size, so it must run after each adjustSize; it runs twice
// because the size can change on showing.
void KanjiCard::show_beside(const QRect& beside) {
  const auto place = [&] {
    QPoint at(beside.right() + GAP, beside.bottom() + GAP);
    // No screen holds the kanji's centre when it lies outside them all; the card then stays below
    // and to the right.
    if (const QScreen* screen = QGuiApplication::screenAt(beside.center())) {
      const QRect area = screen->availableGeometry();
      // Past the right or bottom edge: to the left of, or above, the kanji instead.
      if (at.x() + width() > area.right()) at.setX(std::max(area.left(), beside.left() - GAP - width()));
      // With the kanji from 1000 to 1020, a card 200 high and the area ending at 1079, the first
      // try at 1026 would reach 1226, so the card goes to 1000 - 6 - 200 = 794. The max keeps a
      // tall card's top on the screen.
      if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), beside.top() - GAP - height()));
    }
    move(at);
  };
  // Applies the changes that fill made to the labels before the size is taken.
  if (layout()) layout()->activate();
  adjustSize();
  place();
  show();
  // A card shown for the first time only knows its real height once shown.
  adjustSize();
  place();
}

QString KanjiCard::text() const {
  QStringList lines{_big->text()};
  for (int row = 0; row < _fields->rowCount(); ++row) {
    const QLayoutItem* label = _fields->itemAtPosition(row, 0);
    const QLayoutItem* value = _fields->itemAtPosition(row, 1);
    // A grid layout keeps its row count after its items are taken, so a card refilled with fewer
    // fields has empty rows at the end.
    if (!label || !value) continue;
    lines << static_cast<QLabel*>(label->widget())->text() + " " + static_cast<QLabel*>(value->widget())->text();
  }
  lines << _credit->text();
  return lines.join('\n');
}

// Both this object and the card are children of the view and go with it. The filter sits on the
// viewport for mouse events and on the view for keys.
KanjiHover::KanjiHover(QTextEdit* view, Hooks hooks)
    : QObject(view), _view(view), _viewport(view->viewport()), _hooks(std::move(hooks)), _card(new KanjiCard(view)) {
  _rest.setSingleShot(true);
  _rest.setInterval(DELAY_MS);
  connect(&_rest, &QTimer::timeout, this, &KanjiHover::_show);
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &KanjiHover::hide_card);
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &KanjiHover::hide_card);
  connect(view->document(), &QTextDocument::contentsChanged, this, &KanjiHover::hide_card);
  _viewport->setMouseTracking(true);
  _viewport->installEventFilter(this);
  view->installEventFilter(this);
}

KanjiHover::~KanjiHover() { _rest.stop(); }

void KanjiHover::set_fonts(const QFont& body, const QFont& japanese) {
  _body = body;
  _japanese = japanese;
  refresh();
}

// Forgetting both places matters as much as hiding: _point ignores a kanji that is pending or
// shown, so one left here could not bring its card back.
void KanjiHover::hide_card() {
  _rest.stop();
  _pending.reset();
  _shown.reset();
  _card->hide();
}

// Goes from viewport to document coordinates, then to the block, the line and the character, and
// gives nothing as soon as one of them does not fit.
std::optional<KanjiHover::Spot> KanjiHover::kanji_at(const QPoint& viewport_pos) const {
  const QPointF in_document = QPointF(viewport_pos) + QPointF(_view->horizontalScrollBar()->value(),
                                                              _view->verticalScrollBar()->value());
  QTextDocument* doc = _view->document();
  // A fuzzy hit gives the nearest position even for empty space, so the checks of line and
  // character box below decide whether the pointer is really on a kanji.
  const int hit = doc->documentLayout()->hitTest(in_document, Qt::FuzzyHit);
  if (hit < 0) return std::nullopt;
  const QTextBlock block = doc->findBlock(hit);
  const QTextLayout* layout = block.layout();
  if (!block.isValid() || !layout) return std::nullopt;
  const QPointF in_block = in_document - layout->position();
  const QString text = block.text();
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    // A point in a margin between blocks is in none of the lines and ends at the last return.
    if (in_block.y() < line.y() || in_block.y() >= line.y() + line.height()) continue;
    int at = line.xToCursor(in_block.x(), QTextLine::CursorOnCharacter);
    if (at < 0 || at >= text.size()) return std::nullopt;
    // A kanji outside the basic plane takes two UTF-16 units. For U+20B9F, stored as D842 DF9F, a
    // hit on DF9F steps back to D842; the pair is then joined into one code and measured with a
    // width of 2.
    if (text.at(at).isLowSurrogate() && at > 0) --at;
    char32_t code = text.at(at).unicode();
    int width = 1;
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
      width = 2;
    }
    if (!is_kanji(code)) return std::nullopt;
    const qreal left = line.cursorToX(at);
    const qreal right = line.cursorToX(at + width);
    // On the character itself, not in the empty space after a line's end.
    if (in_block.x() < std::min(left, right) || in_block.x() >= std::max(left, right)) return std::nullopt;
    QTextCursor probe(doc);
    // charFormat describes the character before the cursor, so the probe stands one unit past the
    // kanji's start.
    probe.setPosition(block.position() + at + 1);
    if (!japanese_tag(probe.charFormat())) return std::nullopt;
    const QPointF offset = layout->position() - QPointF(_view->horizontalScrollBar()->value(),
                                                        _view->verticalScrollBar()->value());
    const QRectF box(std::min(left, right), line.y(), std::abs(right - left), line.height());
    // The scroll offset added at the top is taken off again, as the box must be in viewport
    // coordinates; it is rounded outwards to whole pixels.
    return Spot{block.position() + at, code, box.translated(offset).toAlignedRect()};
  }
  return std::nullopt;
}

void KanjiHover::_point(const QPoint& pos) {
  const auto spot = kanji_at(pos);
  const auto same = [](const std::optional<Spot>& a, const std::optional<Spot>& b) {
    return a && b && a->position == b->position;
  };
  // Small moves within one kanji must not restart the timer or hide the card. An empty spot equals
  // nothing, so leaving a kanji goes on to hide_card.
  if (same(spot, _shown) || same(spot, _pending)) return;
  hide_card();
  if (!spot) return;
  _pending = spot;
  _rest.start();
}

void KanjiHover::_show() {
  if (!_pending || !_hooks.lookup) return;
  const Spot spot = *_pending;
  _pending.reset();
  // When the lookup gives nothing, neither place is set any more, so the next move over the same
  // kanji starts a new rest and asks again.
  const auto kanji = _hooks.lookup(spot.code);
  if (!kanji) return;
  _shown = spot;
  _card->fill(*kanji, _hooks.meanings(kanji->meanings, true), _body, _japanese);
  _card->show_beside(QRect(_viewport->mapToGlobal(spot.rect.topLeft()), spot.rect.size()));
}

// Uses the place already on show and does nothing without a visible card. By default it does not
// ask for translations, so a refresh caused by their arrival does not request them again.
void KanjiHover::refresh(bool ask) {
  if (!_shown || !_card->isVisible()) return;
  // Copied because kanji() refers to the card's own record, which fill assigns to.
  const Kanji kanji = _card->kanji();
  _card->fill(kanji, _hooks.meanings(kanji.meanings, ask), _body, _japanese);
  _card->show_beside(QRect(_viewport->mapToGlobal(_shown->rect.topLeft()), _shown->rect.size()));
}

bool KanjiHover::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _viewport && watched != _view) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // With a button held the user may be dragging a selection, so no card is started.
      if (watched == _viewport && mouse->buttons() == Qt::NoButton) _point(mouse->position().toPoint());
      break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::Hide:
      hide_card();
      break;
    default:
      break;
  }
  // The events are only watched: false lets the view handle them as usual.
  return false;
}

#include "app/search_completer.h"

#include "common/text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

SearchCompleter::SearchCompleter(QLineEdit* field, Words words, std::function<void()> search, QObject* parent)
    : QObject(parent), _field(field), _words(std::move(words)), _search(std::move(search)) {
  _completer = new QCompleter(this);
  _completer->setModel(new QStringListModel(_completer));
  _completer->setCaseSensitivity(Qt::CaseInsensitive);
  // The list is made for what was typed: a headword found by its reading does not start with it.
  _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  connect(field, &QLineEdit::textEdited, this, [this](const QString& typed) { refresh(typed); });
  // A new model hides the list; shown again once the key has gone all its way.
  connect(
      field, &QLineEdit::textEdited, this,
      [this] {
        const QString typed = _field->text();
        if (text::trim(typed.toStdString()).empty()) return;
        _completer->setCompletionPrefix(typed);
        _completer->complete();
      },
      Qt::QueuedConnection);
  field->setCompleter(_completer);
  // The completer marks the first row that starts with what was typed, unselected, and
  // scrolls the list to it. Nothing counts as chosen until the user moves into the list
  // (which selects the row), so Return searches what the field shows; with no mark the
  // completer opens the list at its top.
  QItemSelectionModel* rows = _completer->popup()->selectionModel();
  connect(rows, &QItemSelectionModel::currentChanged, this, [rows](const QModelIndex& current) {
    if (current.isValid() && !rows->hasSelection()) rows->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  });
  // The field shows the row the keys or the pointer move to. The field's own link to the
  // completer is cut whenever the field loses the focus while the list opens, so it is not
  // relied on.
  connect(_completer, qOverload<const QString&>(&QCompleter::highlighted), this, [this](const QString& row) {
    if (_completer->popup()->isVisible() && _field->text() != row) _field->setText(row);
  });
  // Queued: the completer is still busy with its list when it reports.
  connect(
      _completer, qOverload<const QString&>(&QCompleter::activated), this,
      [this](const QString& row) {
        _field->setText(row);
        _search();
      },
      Qt::QueuedConnection);
  qApp->installEventFilter(this);
}

SearchCompleter::~SearchCompleter() { qApp->removeEventFilter(this); }

void SearchCompleter::refresh(const QString& typed) {
  QStringList words;
  for (const std::string& word : _words(typed)) words.append(QString::fromStdString(word));
  // A new model, not a reset one: a reset leaves the completer mapping its
  // rows to the old words. The completer deletes the model it replaces.
  _completer->setModel(new QStringListModel(words, _completer));
}

void SearchCompleter::set_font(const QFont& font) { _completer->popup()->setFont(font); }

bool SearchCompleter::close_list() {
  if (!_completer->popup()->isVisible()) return false;
  _completer->popup()->hide();
  return true;
}

bool SearchCompleter::eventFilter(QObject* watched, QEvent* event) {
  // Return in the open completion list searches what the field shows, which is the row the
  // keys moved to, or what was typed. Taken here, before the field and the completer each
  // act on it in an order that differs with the way the key arrives.
  if (event->type() == QEvent::KeyPress && _field && _completer->popup()->isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // Closing the list reports what was typed as highlighted: the field keeps what it shows.
      const QString shown = _field->text();
      _completer->popup()->hide();
      _field->setText(shown);
      _search();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

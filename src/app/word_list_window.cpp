#include "app/word_list_window.h"

#include "common/text.h"
#include "keep/word_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int HEADWORD_ROLE = Qt::UserRole;
constexpr int READING_ROLE = Qt::UserRole + 1;

QString line_of(const KeptWord& word) {
  std::string line = word.headword;
  if (!word.reading.empty() && word.reading != word.headword) line += "【" + word.reading + "】";
  if (!word.uk.empty()) line += "  " + text::join(word.uk, "; ");
  if (!word.added.empty()) line += "  (" + word.added + ")";
  return QString::fromStdString(line);
}

}  // namespace

WordListWindow::WordListWindow(WordList& words, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), _words(words), _hooks(std::move(hooks)), _list(new QListWidget) {
  setObjectName("word_list_window");
  setWindowTitle(QStringLiteral("単語帳"));
  resize(560, 480);
  _search = new QPushButton(QStringLiteral("検索"));
  _remove = new QPushButton(QStringLiteral("削除"));
  auto* tsv = new QPushButton(QStringLiteral("Anki用TSVを保存…"));
  auto* csv = new QPushButton(QStringLiteral("CSVを保存…"));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {_search, _remove, tsv, csv}) buttons->addWidget(button);
  buttons->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->addWidget(_list, 1);
  column->addLayout(buttons);

  connect(_list, &QListWidget::itemActivated, this, &WordListWindow::search_current);
  connect(_search, &QPushButton::clicked, this, &WordListWindow::search_current);
  connect(_remove, &QPushButton::clicked, this, &WordListWindow::remove_current);
  connect(tsv, &QPushButton::clicked, this, &WordListWindow::save_tsv);
  connect(csv, &QPushButton::clicked, this, &WordListWindow::save_csv);
  _list->installEventFilter(this);
}

void WordListWindow::refresh() {
  _words.load();
  if (const std::string notice = _words.take_notice(); !notice.empty()) _hooks.status(notice);
  show_list();
}

void WordListWindow::show_list() {
  const int row = _list->currentRow();
  _list->clear();
  for (const KeptWord& word : _words.words()) {
    auto* item = new QListWidgetItem(line_of(word), _list);
    item->setData(HEADWORD_ROLE, QString::fromStdString(word.headword));
    item->setData(READING_ROLE, QString::fromStdString(word.reading));
  }
  if (_list->count() > 0) _list->setCurrentRow(std::clamp(row, 0, _list->count() - 1));
}

void WordListWindow::search_current() {
  const QListWidgetItem* item = _list->currentItem();
  if (item) _hooks.search(item->data(HEADWORD_ROLE).toString().toStdString());
}

void WordListWindow::remove_current() {
  const QListWidgetItem* item = _list->currentItem();
  if (!item) return;
  _words.remove(item->data(HEADWORD_ROLE).toString().toStdString(),
                item->data(READING_ROLE).toString().toStdString());
  if (_hooks.removed) _hooks.removed();
  show_list();
}

void WordListWindow::save_tsv() {
  _hooks.save(QStringLiteral("velmori_words.tsv"), QStringLiteral("tsv"), words_tsv(_words.words()));
}

void WordListWindow::save_csv() {
  _hooks.save(QStringLiteral("velmori_words.csv"), QStringLiteral("csv"), words_csv(_words.words()));
}

bool WordListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _list && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    remove_current();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

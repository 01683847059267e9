/*
 * Shows the kept words one per line and passes what the user does with them to WordList or to the
 * hooks. Each list item carries its headword and reading as data, so searching and removing never
 * parse the visible line. refresh loads the words again and then calls show_list, which rebuilds
 * the items from memory; a removal goes through show_list too. The window holds only a reference
 * to the WordList, which must outlive it.
 */
#include "app/word_list_window.h"

#include "common/text.h"
#include "keep/word_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int HEADWORD_ROLE = Qt::UserRole;
constexpr int READING_ROLE = Qt::UserRole + 1;

// Headword 猫 with reading ねこ and gloss кіт gives "猫【ねこ】  кіт". A reading equal to the headword is
// left out, as are the fields that are empty.
QString line_of(const KeptWord& word) {
  std::string line = word.headword;
  if (!word.reading.empty() && word.reading != word.headword) line += "【" + word.reading + "】";
  std::vector<std::string> uk;
  // Blank glosses are dropped before joining, so they leave no stray "; " in the line.
  for (const std::string& gloss : word.uk)
    if (!text::trim(gloss).empty()) uk.push_back(gloss);
  if (!uk.empty()) line += "  " + text::join(uk, "; ");
  // The English stays in its own field, shown as such until the Ukrainian comes.
  if (word.waiting) line += "  " + std::string(WordListWindow::WAITING_MARK) + "［" + text::join(word.en, "; ") + "］";
  if (!word.added.empty()) line += "  (" + word.added + ")";
  return QString::fromStdString(line);
}

}  // namespace

// The search, save and status hooks are called without a check and must be set;
// update_translations and removed may be empty.
WordListWindow::WordListWindow(WordList& words, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), _words(words), _hooks(std::move(hooks)), _list(new QListWidget) {
  setObjectName("word_list_window");
  setWindowTitle(QStringLiteral("単語帳"));
  resize(560, 480);
  _search = new QPushButton(QStringLiteral("検索"));
  _remove = new QPushButton(QStringLiteral("削除"));
  auto* tsv = new QPushButton(QStringLiteral("Anki用TSVを保存…"));
  auto* csv = new QPushButton(QStringLiteral("CSVを保存…"));
  _update = new QPushButton(QStringLiteral("訳を更新"));
  _update->setToolTip(QStringLiteral("訳のない語を翻訳して、ウクライナ語を入れます"));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {_search, _remove, _update, tsv, csv}) buttons->addWidget(button);
  buttons->addStretch(1);
  auto* column = new QVBoxLayout(this);
  // The widgets are created without a parent; the layout hands them to the window, which then
  // deletes them.
  column->addWidget(_list, 1);
  column->addLayout(buttons);

  connect(_list, &QListWidget::itemActivated, this, &WordListWindow::search_current);
  connect(_search, &QPushButton::clicked, this, &WordListWindow::search_current);
  connect(_remove, &QPushButton::clicked, this, &WordListWindow::remove_current);
  connect(tsv, &QPushButton::clicked, this, &WordListWindow::save_tsv);
  connect(csv, &QPushButton::clicked, this, &WordListWindow::save_csv);
  connect(_update, &QPushButton::clicked, this, [this] {
    if (_hooks.update_translations) _hooks.update_translations();
  });
  // Escape closes the window, as it does a dialog.
  auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  close_key->setContext(Qt::WindowShortcut);
  connect(close_key, &QShortcut::activated, this, &QWidget::close);
  // The filter sees Delete before the list does, and only while the list has the focus.
  _list->installEventFilter(this);
}

// The notice is taken after loading, so that one raised by the load is reported now and not at the
// next refresh.
void WordListWindow::refresh() {
  _words.load();
  if (const std::string notice = _words.take_notice(); !notice.empty()) _hooks.status(notice);
  show_list();
}

// The row is read before clear(), which resets it. Clamping keeps the selection near its place:
// after the last of five words is removed, row 4 becomes row 3, and the -1 of a first fill becomes
// 0. An empty list is skipped because its upper bound would be -1, below the lower one.
void WordListWindow::show_list() {
  const int row = _list->currentRow();
  _list->clear();
  for (const KeptWord& word : _words.words()) {
    // Naming the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(line_of(word), _list);
    item->setData(HEADWORD_ROLE, QString::fromStdString(word.headword));
    item->setData(READING_ROLE, QString::fromStdString(word.reading));
  }
  if (_list->count() > 0) _list->setCurrentRow(std::clamp(row, 0, _list->count() - 1));
  _update->setEnabled(!_words.waiting().empty() && _hooks.update_translations);
}

void WordListWindow::search_current() {
  const QListWidgetItem* item = _list->currentItem();
  if (item) _hooks.search(item->data(HEADWORD_ROLE).toString().toStdString());
}

// Headword and reading are copied out of the item first, because show_list deletes it. The removed
// hook runs after the word has left the WordList and before the lines are rebuilt.
void WordListWindow::remove_current() {
  const QListWidgetItem* item = _list->currentItem();
  if (!item) return;
  _words.remove(item->data(HEADWORD_ROLE).toString().toStdString(),
                item->data(READING_ROLE).toString().toStdString());
  if (_hooks.removed) _hooks.removed();
  show_list();
}

// Exports the words as they are in memory, without loading them again.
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
    // Swallows the key, so the list does not handle it as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

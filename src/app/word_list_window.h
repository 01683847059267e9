#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QListWidget;
class QPushButton;
class WordList;

// The word list (単語帳) in a window of its own, newest first: a double click or Return
// searches the word, Delete or the button removes it, and the list goes out as a TSV
// file for Anki or as CSV. A word kept without its Ukrainian is marked, its English shown
// as English; "訳を更新" asks for the Ukrainian. Escape closes the window.
class WordListWindow : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void(const std::string& word)> search;
    // Writes the text to a file the user picks; `suggested` its name, `suffix` its kind.
    std::function<void(const QString& suggested, const QString& suffix, const std::string& text)> save;
    std::function<void(const std::string& text)> status;
    // Translates the words that wait for their Ukrainian ("訳を更新").
    std::function<void()> update_translations;
    // A word was taken out of the list: it is to be written.
    std::function<void()> removed;
  };
  // Shown before the English of a word that has no Ukrainian yet.
  static constexpr const char* WAITING_MARK = "訳待ち";

  WordListWindow(WordList& words, Hooks hooks, QWidget* parent);

  // Reads the list again and shows it.
  void refresh();
  // Shows the list as it is in memory.
  void show_list();
  QListWidget* list() const { return _list; }
  QPushButton* remove_button() const { return _remove; }
  QPushButton* update_button() const { return _update; }

  void search_current();
  void remove_current();
  void save_tsv();
  void save_csv();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WordList& _words;
  Hooks _hooks;
  QListWidget* _list;
  QPushButton* _search;
  QPushButton* _remove;
  QPushButton* _update;
};

#pragma once

#include "app/anki_sender.h"
#include "keep/history_file.h"
#include "keep/word_list.h"
#include "keep/writer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class AnkiChooser;
class Poster;
class QAction;
class QMenu;
class QWidget;
class SettingsRecord;
class WordListWindow;

// What the learner keeps: the search history across runs, the word list (単語帳) and
// single entries sent to Anki. The window calls it at a few points and gives it these.
class LearnerTools : public QObject {
  Q_OBJECT

 public:
  // Settings members: keeping searches (default on), the AnkiConnect address, and the
  // deck and note type chosen at the first use.
  static constexpr const char* KEEP_HISTORY = "keep_history";
  static constexpr const char* ANKI_ADDRESS = "anki_connect";
  static constexpr const char* ANKI_DECK = "anki_deck";
  static constexpr const char* ANKI_MODEL = "anki_model";

  struct Hooks {
    std::function<void(const std::string& text)> status;
    std::function<void(const std::string& word)> search;
    std::function<bool()> busy;
    std::function<bool()> keep_english;
    // Empties this run's history (back, forward, completions).
    std::function<void()> forget_history;
    // Asks for a file to save to (empty: cancelled).
    std::function<QString(const QString& suggested, const QString& suffix)> ask_path;
    // Asks a yes/no question without waiting for it; `answer` gets true for yes. Without
    // it a message box asks.
    using Ask = std::function<void(const QString& question, const QString& yes, const QString& no,
                                   std::function<void(bool)> answer)>;
    Ask ask;
    // The Ukrainian of English texts, as far as the translator gives it now; `done` gets
    // the texts it translated. Without it nothing is translated.
    std::function<void(std::vector<std::string> english,
                       std::function<void(const std::unordered_map<std::string, std::string>&)> done)>
        translate;
  };

  // `home` empty: nothing is kept in files. The files (and the settings, from now on)
  // are written on a thread of their own; `timing` changes its pauses for tests.
  LearnerTools(const std::string& home, SettingsRecord& settings, std::shared_ptr<Poster> poster,
               std::chrono::milliseconds anki_timeout, Hooks hooks, QWidget* window,
               keep::Writer::Timing timing = {});
  // Finishes what is not yet written, waiting at most keep::Writer::FINISH_LIMIT.
  ~LearnerTools() override;

  // The kept searches, oldest first, when keeping is on; a damaged file is said once.
  std::vector<std::string> start_history();
  void searched(const std::string& word);
  bool keeping() const;
  void set_keeping(bool on);
  void clear_history();

  // The actions of the view's menu; `word` is the entry under the pointer, if any.
  void add_actions(QMenu* menu, QAction* before, const std::optional<KeptWord>& word);

  void add_word(const KeptWord& word);
  // A word without its Ukrainian asks first whether to send it English-only, or keep it in
  // the word list until it is translated.
  void send_to_anki(const KeptWord& word);
  // Entries now shown translated fill in the words that waited for them.
  void shown(const std::vector<KeptWord>& words);
  // Translates the waiting words of the list and fills them in ("訳を更新").
  void update_translations();
  // Asks again for the deck and the note type.
  void choose_anki();
  void open_word_list();

  WordList& word_list() { return *_words; }
  keep::Writer& writer() { return *_writer; }
  void set_ask(Hooks::Ask ask) { _hooks.ask = std::move(ask); }
  WordListWindow* word_list_window() const { return _list_window; }
  AnkiChooser* chooser() const;
  const AnkiSender& sender() const { return _sender; }
  std::string anki_address() const;

 private:
  void _ask_choices(std::function<void()> then, const std::optional<KeptWord>& word);
  void _sent(const KeptWord& word, const AnkiSender::Outcome& outcome);
  // Nothing is lost: what Anki did not take goes to the word list, and the status says why.
  void _keep_instead(const KeptWord& word, const std::string& why);
  void _save_file(const QString& suggested, const QString& suffix, const std::string& text);
  void _send(const KeptWord& word);
  void _ask(const QString& question, const QString& yes, const QString& no, std::function<void(bool)> answer);
  void _write_history();
  void _write_words();
  void _words_written(const WordList::Flush& flush);
  // Said once while another program keeps a file locked, again after it was written.
  void _busy(bool& said, const std::string& text);

  SettingsRecord& _settings;
  std::shared_ptr<Poster> _poster;
  // Shared with the writer's jobs, which may outlive this at close.
  std::shared_ptr<HistoryFile> _history;
  std::shared_ptr<WordList> _words;
  std::shared_ptr<keep::Writer> _writer;
  bool _history_busy_said = false;
  bool _words_busy_said = false;
  std::string _added_said;  // the status of the last word added
  AnkiSender _sender;
  Hooks _hooks;
  QWidget* _window;
  WordListWindow* _list_window = nullptr;
  QPointer<AnkiChooser> _chooser;
};

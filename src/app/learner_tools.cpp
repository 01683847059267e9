/*
 * Runs the learner's side of the window: search history, word list and sending words to Anki.
 * Changes are made in memory first and written by jobs on the writer, whose results come back
 * through the poster and end as status messages. A word for Anki passes through the question about
 * a missing translation, then the choice of deck and note type if none is stored, then the sender;
 * if Anki is down or answers with an error, it goes into the word list instead. One exchange with
 * Anki runs at a time, and the entry points check for that.
 */
#include "app/learner_tools.h"

#include "anki/anki_connect.h"
#include "app/anki_chooser.h"
#include "app/poster.h"
#include "app/settings.h"
#include "app/word_list_window.h"
#include "common/text.h"
#include "keep/kept_file.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

std::string join_path(const std::string& home, const char* name) {
  // An empty home gives an empty path, not a file in the current directory.
  if (home.empty()) return {};
  const char last = home.back();
  return (last == '/' || last == '\\') ? home + name : home + "/" + name;
}

std::string quoted(const KeptWord& word) { return "「" + word.headword + "」"; }

}  // namespace

LearnerTools::LearnerTools(const std::string& home, SettingsRecord& settings, std::shared_ptr<Poster> poster,
                           std::chrono::milliseconds anki_timeout, Hooks hooks, QWidget* window,
                           keep::Writer::Timing timing)
    : QObject(window),
      _settings(settings),
      _poster(poster),
      _history(std::make_shared<HistoryFile>(join_path(home, HistoryFile::FILE_NAME))),
      _words(std::make_shared<WordList>(join_path(home, WordList::FILE_NAME))),
      _writer(std::make_shared<keep::Writer>(timing)),
      _sender(std::move(poster), anki_timeout),
      _hooks(std::move(hooks)),
      _window(window) {
  // The settings are written on the same thread from now on; once this is gone, at once.
  _settings.set_saver([writer = std::weak_ptr<keep::Writer>(_writer)](std::function<bool()> write) {
    // The settings hold only a weak pointer, so their saver does not keep the writer alive; after
    // the writer is gone the write runs directly in the caller.
    if (const auto w = writer.lock()) {
      w->request("settings", [write](keep::Clock::time_point) {
        return write() ? keep::Writer::Outcome::done : keep::Writer::Outcome::retry;
      }, true);
    } else {
      write();
    }
  });
}

LearnerTools::~LearnerTools() {
  // The window is closing: what was gathered is written now, within a bounded time.
  _writer->finish(keep::Writer::FINISH_LIMIT);
}

// A job that cannot write is tried again and reports each time, so the flag lets the message
// through once. A successful write clears the flag, and a later blockage is announced anew.
void LearnerTools::_busy(bool& said, const std::string& text) {
  if (said) return;
  said = true;
  _hooks.status(text);
}

void LearnerTools::_write_history() {
  // The job shares ownership of the history and the poster because it may still run while this
  // object is being destroyed. `self` is used only inside the posted call, which checks it first.
  _writer->request(HistoryFile::FILE_NAME, [history = _history, poster = _poster,
                                            self = QPointer<LearnerTools>(this)](keep::Clock::time_point deadline) {
    const HistoryFile::Flush result = history->flush(deadline);
    // Nothing was waiting to be written, so there is no result to post and no flag to reset.
    if (result == HistoryFile::Flush::nothing) return keep::Writer::Outcome::done;
    poster->post([self, result, history] {
      if (!self) return;
      if (const std::string notice = history->take_notice(); !notice.empty()) self->_hooks.status(notice);
      if (result == HistoryFile::Flush::written) {
        self->_history_busy_said = false;
      } else {
        self->_busy(self->_history_busy_said,
                    result == HistoryFile::Flush::busy
                        ? "検索履歴のファイルを他のプログラムが使っているため、書けるまで待ちます。"
                        : "検索履歴を保存できません。書けるまで待ちます。");
      }
    });
    return result == HistoryFile::Flush::written ? keep::Writer::Outcome::done : keep::Writer::Outcome::retry;
  });
}

void LearnerTools::_write_words() {
  _writer->request(
      WordList::FILE_NAME,
      [words = _words, poster = _poster, self = QPointer<LearnerTools>(this)](keep::Clock::time_point deadline) {
        WordList::Flush flush = words->flush(deadline);
        if (flush.written == WordList::Written::nothing) return keep::Writer::Outcome::done;
        // Taken before flush is moved into the posted call.
        const bool written = flush.written == WordList::Written::written;
        poster->post([self, flush = std::move(flush)] {
          if (self) self->_words_written(flush);
        });
        return written ? keep::Writer::Outcome::done : keep::Writer::Outcome::retry;
      },
      true);
}

// Gathers everything there is to say into one text, because each status message replaces the one
// before.
void LearnerTools::_words_written(const WordList::Flush& flush) {
  std::string said;
  // A damaged file set aside on the way is said with the word that was added.
  if (const std::string notice = _words->take_notice(); !notice.empty())
    said = _added_said.empty() ? notice : notice + "　" + _added_said;
  if (flush.written == WordList::Written::written) {
    _words_busy_said = false;
    // The list takes over what was really written before the window redraws from it further down.
    _words->show_written(flush.words);
    for (const std::string& headword : flush.refused) {
      said += (said.empty() ? "" : "　") + std::string("単語帳がいっぱいのため「") + headword + "」を入れられませんでした。";
    }
    if (!said.empty()) _hooks.status(said);
    if (_list_window) _list_window->show_list();
    return;
  }
  // When the write did not succeed, no words are taken over; the job has already asked for another
  // try.
  if (!said.empty()) _hooks.status(said);
  _busy(_words_busy_said, flush.written == WordList::Written::busy
                              ? "単語帳のファイルを他のプログラムが使っているため、書けるまで待ちます。"
                              : "単語帳を保存できません。書けるまで待ちます。");
}

AnkiChooser* LearnerTools::chooser() const { return _chooser; }

// History is kept unless the setting says otherwise: a missing entry counts as on.
bool LearnerTools::keeping() const { return _settings.flag(KEEP_HISTORY, true); }

std::vector<std::string> LearnerTools::start_history() {
  // With the history off the file is not even read, and it stays as it is.
  if (!keeping()) return {};
  auto words = _history->load();
  if (const std::string notice = _history->take_notice(); !notice.empty()) _hooks.status(notice);
  return words;
}

void LearnerTools::searched(const std::string& word) {
  if (!keeping()) return;
  _history->add(word);
  _write_history();
}

// Affects later searches only. Words already in the history stay until clear_history.
void LearnerTools::set_keeping(bool on) {
  _settings.set(KEEP_HISTORY, on);
  _settings.save_conf();
  _hooks.status(on ? "これからの検索を履歴に残します。" : "これからの検索は履歴に残しません。");
}

void LearnerTools::clear_history() {
  _history->clear();
  // Written even when keeping is off, so that old words leave the file as well; the hook then lets
  // the window drop its own copy.
  _write_history();
  _hooks.forget_history();
  _hooks.status("検索履歴を消しました。");
}

std::string LearnerTools::anki_address() const {
  const std::string configured = _settings.text(ANKI_ADDRESS);
  return configured.empty() ? AnkiConnect::DEFAULT_ADDRESS : configured;
}

// Adds the learner's entries to a context menu, in front of `before`, or at the end when that is
// null. Without a word, or during a search, the two entries that act on a word are shown disabled.
void LearnerTools::add_actions(QMenu* menu, QAction* before, const std::optional<KeptWord>& word) {
  const bool on_entry = word.has_value() && !_hooks.busy();

  auto* keep_word = new QAction(QStringLiteral("単語帳に追加"), menu);
  keep_word->setEnabled(on_entry);
  auto* to_anki = new QAction(QStringLiteral("Ankiに追加"), menu);
  to_anki->setEnabled(on_entry && !_sender.running());
  if (word) {
    // The word is copied into the handler, since the caller's reference need not last until the
    // click.
    connect(keep_word, &QAction::triggered, this, [this, w = *word] { add_word(w); });
    connect(to_anki, &QAction::triggered, this, [this, w = *word] { send_to_anki(w); });
  }
  auto* open_list = new QAction(QStringLiteral("単語帳を開く…"), menu);
  connect(open_list, &QAction::triggered, this, &LearnerTools::open_word_list);
  auto* choose = new QAction(QStringLiteral("Ankiのデッキを選ぶ…"), menu);
  choose->setEnabled(!_sender.running());
  connect(choose, &QAction::triggered, this, &LearnerTools::choose_anki);
  auto* clear = new QAction(QStringLiteral("検索履歴を消去"), menu);
  connect(clear, &QAction::triggered, this, &LearnerTools::clear_history);
  auto* keep = new QAction(QStringLiteral("検索履歴を残す"), menu);
  keep->setCheckable(true);
  // Set before the signal is connected; the other way round, building the menu would itself call
  // set_keeping.
  keep->setChecked(keeping());
  connect(keep, &QAction::toggled, this, &LearnerTools::set_keeping);

  menu->insertActions(before, {keep_word, to_anki, open_list, choose, clear, keep});
  if (before) menu->insertSeparator(before);
}

void LearnerTools::add_word(const KeptWord& word) {
  _keep_instead(word, "");
}

void LearnerTools::shown(const std::vector<KeptWord>& words) {
  bool filled = false;
  // fill_in stands first so that it runs for each word; with `filled` in front, the words after
  // the first success would be skipped.
  for (const KeptWord& word : words) filled = _words->fill_in(word) || filled;
  if (!filled) return;
  _write_words();
  if (_list_window) _list_window->show_list();
}

// Asks for the texts that the waiting words still lack, then fills in the words that are complete.
// A search in progress has priority, and the learner is told to try again.
void LearnerTools::update_translations() {
  const std::vector<KeptWord> waiting = _words->waiting();
  if (waiting.empty()) return;
  if (!_hooks.translate || _hooks.busy()) {
    _hooks.status("検索中は訳を更新できません。検索が終わってからもう一度どうぞ。");
    return;
  }
  std::vector<std::string> english;
  // With two English meanings and one Ukrainian, only the second is requested; a blank Ukrainian
  // text counts as missing.
  for (const KeptWord& word : waiting)
    for (std::size_t i = 0; i < word.en.size(); ++i)
      if (i >= word.uk.size() || text::trim(word.uk[i]).empty()) english.push_back(word.en[i]);
  _hooks.status("単語帳の訳を更新しています…");
  _hooks.translate(std::move(english), [this, waiting](const std::unordered_map<std::string, std::string>& got) {
    std::size_t filled = 0;
    // Each word is a copy, so a partly translated one leaves the list untouched.
    for (KeptWord word : waiting) {
      bool whole = true;
      // Makes uk[i] valid for each English meaning without cutting off extra Ukrainian ones.
      word.uk.resize(std::max(word.uk.size(), word.en.size()));
      for (std::size_t i = 0; i < word.en.size(); ++i) {
        if (!text::trim(word.uk[i]).empty()) continue;
        const auto it = got.find(word.en[i]);
        // A text that came back as it went is no translation.
        if (it != got.end() && it->second != word.en[i]) {
          word.uk[i] = it->second;
        } else {
          whole = false;
        }
      }
      word.waiting = !whole;
      // A word counts only if it is whole and the list accepted it. With 5 waiting and 3 filled
      // in, the message says that 2 are left.
      if (whole && _words->fill_in(word)) ++filled;
    }
    const std::size_t left = waiting.size() - filled;
    _hooks.status(left == 0 ? "単語帳の" + std::to_string(filled) + "語に訳を入れました。"
                            : "単語帳の" + std::to_string(left) + "語はまだ翻訳できません（接続を確かめてください）。");
    if (filled) _write_words();
    if (_list_window) _list_window->show_list();
  });
}

// Also the way out for words that Anki did not get: `why` is the reason put in front of the
// message, empty when the learner chose the list directly.
void LearnerTools::_keep_instead(const KeptWord& word, const std::string& why) {
  // Shown at once; the file is written on the writer's thread, which says what failed.
  _words->add(word);
  _write_words();
  const std::string waits = word.waiting ? "訳は次の検索か「訳を更新」で入ります。" : "";
  // Remembered as well as shown, because _words_written repeats it after a notice that would
  // otherwise replace it.
  _added_said = why + quoted(word) + "を単語帳に入れました。" + waits;
  _hooks.status(_added_said);
  if (_list_window) _list_window->show_list();
}

// A word with its translation goes straight on; a waiting one needs an answer first. Refusing
// English puts it in the word list.
void LearnerTools::send_to_anki(const KeptWord& word) {
  if (_sender.running()) return;
  if (!word.waiting) {
    _send(word);
    return;
  }
  // Never English in place of the Ukrainian without the learner's say.
  const auto answer = [this, word](bool english_only) {
    if (english_only) {
      _send(word);
    } else {
      _keep_instead(word, "訳がまだないため、");
    }
  };
  _ask(QString::fromStdString(quoted(word) + "のウクライナ語の訳はまだありません（翻訳できませんでした）。"
                                    "英語だけでAnkiに送りますか？ 単語帳に残せば、訳が入ってから送れます。"),
             QStringLiteral("英語のみで送る"), QStringLiteral("単語帳に残す"), answer);
}

void LearnerTools::_ask(const QString& question, const QString& yes, const QString& no,
                        std::function<void(bool)> answer) {
  // A given hook replaces the message box completely and must call `answer` itself.
  if (_hooks.ask) {
    _hooks.ask(question, yes, no, std::move(answer));
    return;
  }
  // Opened, not run: the window's event loop goes on while it asks.
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Ankiに追加"), question, QMessageBox::NoButton,
                              _window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* yes_button = box->addButton(yes, QMessageBox::AcceptRole);
  box->addButton(no, QMessageBox::RejectRole);
  // Only the yes button counts as yes, so closing the box in another way answers no. With `this`
  // as context, no answer is delivered once this object is gone.
  connect(box, &QMessageBox::finished, this,
          [box, yes_button, answer = std::move(answer)](int) { answer(box->clickedButton() == yes_button); });
  box->open();
}

void LearnerTools::_send(const KeptWord& word) {
  // Checked again because another exchange may have begun while the question was open.
  if (_sender.running()) return;
  const std::string deck = _settings.text(ANKI_DECK);
  const std::string model = _settings.text(ANKI_MODEL);
  if (deck.empty() || model.empty()) {
    // Comes back here with the same word once a deck and a note type have been stored.
    _ask_choices([this, word] { _send(word); }, word);
    return;
  }
  _hooks.status("Ankiに送っています…");
  // Sent English-only, as the learner chose: the English stands where no Ukrainian is, and
  // is not bracketed twice. What Anki does not take is kept as it was, waiting.
  KeptWord sent = word;
  if (word.waiting) {
    // For the English "cat" and "tomcat" with only "кіт" in Ukrainian, the list grows to two and
    // becomes "кіт", "tomcat". This happens in the copy, so the kept word still counts as
    // untranslated.
    sent.uk.resize(std::max(sent.uk.size(), sent.en.size()));
    for (std::size_t i = 0; i < sent.en.size(); ++i)
      if (text::trim(sent.uk[i]).empty()) sent.uk[i] = sent.en[i];
  }
  _sender.send(anki_address(), deck, model, sent, _hooks.keep_english() && !word.waiting,
               [this, word](const AnkiSender::Outcome& outcome) { _sent(word, outcome); });
}

// A word added now or already in Anki needs nothing more. In the other two cases it is kept in the
// word list, with the reason in the message.
void LearnerTools::_sent(const KeptWord& word, const AnkiSender::Outcome& outcome) {
  switch (outcome.result) {
    case AnkiSender::Result::added:
      _hooks.status(quoted(word) + "をAnkiに追加しました。");
      break;
    case AnkiSender::Result::duplicate:
      _hooks.status(quoted(word) + "はAnkiにもうあります。");
      break;
    case AnkiSender::Result::down:
      _keep_instead(word, "Ankiが起動していないため、");
      break;
    case AnkiSender::Result::failed:
      _keep_instead(word, "Ankiのエラー（" + outcome.message + "）のため、");
      break;
  }
}

void LearnerTools::choose_anki() { _ask_choices({}, std::nullopt); }

// Reads decks and note types from Anki, then lets the learner choose. `then` runs after a choice;
// `word` is the word that was to be sent, if there is one, and decides how a failure is handled. A
// request made during an exchange or with the chooser open is dropped.
void LearnerTools::_ask_choices(std::function<void()> then, const std::optional<KeptWord>& word) {
  if (_sender.running() || _chooser) return;
  _hooks.status("Ankiのデッキを読んでいます…");
  _sender.fetch_choices(
      anki_address(),
      [this, then](const AnkiSender::Choices& choices) {
        _hooks.status("デッキとノートタイプを選んでください。");
        _chooser = new AnkiChooser(choices.decks, choices.models, _settings.text(ANKI_DECK),
                                   _settings.text(ANKI_MODEL), _window, choices.cut);
        _chooser->setAttribute(Qt::WA_DeleteOnClose);
        // Only acceptance is connected: a cancelled dialog changes no setting and does not run
        // `then`.
        connect(_chooser, &QDialog::accepted, this, [this, then, chooser = _chooser] {
          _settings.set(ANKI_DECK, chooser->deck());
          _settings.set(ANKI_MODEL, chooser->model());
          _settings.save_conf();
          // Must follow the two settings, since _send reads the deck and the note type from them.
          if (then) then();
        });
        _chooser->open();
      },
      [this, word](const AnkiSender::Outcome& outcome) {
        if (word) {
          // Handled like a failed sending, so the word is kept in the list and not lost with the
          // choice.
          _sent(*word, outcome);
        } else {
          _hooks.status(outcome.result == AnkiSender::Result::down ? "Ankiが起動していません。"
                                                                    : "Ankiのエラー（" + outcome.message + "）");
        }
      });
}

// The window is built when there is none and otherwise brought to the front, refreshed each time.
// It works on the same word list as this object, and its hooks lead back here for searching,
// saving and writing.
void LearnerTools::open_word_list() {
  if (!_list_window) {
    WordListWindow::Hooks hooks;
    hooks.search = [this](const std::string& word) {
      // A search picked in the list while another is running is ignored.
      if (!_hooks.busy()) _hooks.search(word);
    };
    hooks.save = [this](const QString& suggested, const QString& suffix, const std::string& text) {
      _save_file(suggested, suffix, text);
    };
    hooks.status = _hooks.status;
    hooks.update_translations = [this] { update_translations(); };
    hooks.removed = [this] { _write_words(); };
    _list_window = new WordListWindow(*_words, std::move(hooks), _window);
  }
  _list_window->refresh();
  _list_window->show();
  _list_window->raise();
  _list_window->activateWindow();
}

void LearnerTools::_save_file(const QString& suggested, const QString& suffix, const std::string& text) {
  QString path = _hooks.ask_path(suggested, suffix);
  // An empty path means that no file was chosen, so nothing is written or said.
  if (path.isEmpty()) return;
  // "words" with the suffix "csv" becomes "words.csv", while "words.txt" keeps the ending that was
  // typed.
  if (QFileInfo(path).suffix().isEmpty()) path += "." + suffix;
  _hooks.status(keep::write_kept(path.toStdString(), text) ? "単語帳を " + path.toStdString() + " に保存しました。"
                                                           : "単語帳を " + path.toStdString() + " に保存できませんでした。");
}

#pragma once

#include "app/app_paths.h"
#include "app/credential_store.h"
#include "app/export.h"
#include "app/fonts.h"
#include "app/options.h"
#include "app/search_history.h"
#include "app/search_state.h"
#include "app/search_worker.h"
#include "app/settings.h"
#include "app/text_size.h"
#include "build_config.h"
#include "dictionary/client.h"
#include "kanji/kanji_source.h"
#include "keep/writer.h"
#include "local_dictionary/local_source.h"
#include "names/name_source.h"
#include "translation/translator.h"

#include <QMainWindow>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QCompleter;
class QMenu;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class CardMeanings;
class ClipRow;
class FindBar;
class KanjiHover;
class LearnerTools;
class Poster;
class ResultView;
class WordLinks;

// What the window is built from. The defaults are the build settings and the
// user's home folder; tests point the services at fakes and record the pauses.
struct WindowConfig {
  std::string service_origin = build_config::SERVICE_ORIGIN;
  // With no service origin the window searches the local dictionary read from this file.
  std::string edict_path = LocalDictionary::EDICT_PATH;
  // Loads that dictionary in place of reading edict_path (tests hold or fail the load).
  LocalSource::Loader local_loader;
  // The names searched beside the words of the local dictionary (ENAMDICT).
  std::string enamdict_path = NameDictionary::ENAMDICT_PATH;
  VelmoriClient::Pause client_pause;
  std::chrono::milliseconds client_timeout = VelmoriClient::TIMEOUT;  // tests shorten it
  TranslatorConfig translator;
  std::string home;  // empty: the user's home folder
  std::function<std::string()> find_home;  // finds that folder; empty: platform::home_dir
  // Tests keep their entries apart from the user's remembered keys.
  std::string credential_service = CredentialStore::SERVICE;
  // Where the keys are remembered. Empty: the platform's store under credential_service.
  std::shared_ptr<KeyStore> key_store;
  // Asks for a file to save to (empty: cancelled), the dialog starting in `start_folder`
  // (empty: where the dialog starts by itself). Empty: the platform's dialog.
  std::function<QString(QWidget* parent, const QString& suggested_name, const QString& start_folder)>
      ask_save_path;
  // Shows an information message. Empty: a message box.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_info;
  // Shows a warning message. Empty: a message box.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_warning;
  // The kanji cards' data, and how long the pointer rests on a kanji before its card shows.
  std::string kanjidic_path = KanjiDictionary::KANJIDIC_PATH;
  // Loads the kanji data in place of reading kanjidic_path (tests hold the load).
  KanjiSource::Loader kanji_loader;
  int kanji_card_delay_ms = 300;
  // How long an AnkiConnect request may take.
  std::chrono::milliseconds anki_timeout = std::chrono::seconds(10);
  // How the history, word list and settings are written on their own thread.
  keep::Writer::Timing writer_timing;
};

class MainWindow : public QMainWindow, private SearchScreen {
  Q_OBJECT

 public:
  explicit MainWindow(WindowConfig config = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  static QString title_text();

  // The two actions and the routines they share.
  void run_search();
  void more_words();
  // Ctrl+Return: a search when the search field holds a new word, else a further load.
  void more_or_search();
  void prepare();
  void refresh_buttons();
  void apply_size();
  void show_rows(const std::vector<DisplayRow>& rows, const std::string& notice,
                 std::optional<std::size_t> focus);
  void set_status(const std::string& text) override;

  const SearchState& state() const { return *_state; }
  // Where the entries come from: the service's client, or the local dictionary.
  EntrySource& client() { return *_source; }
  Translator& translator() { return *_translator; }
  SettingsRecord& settings() { return _settings; }
  AppFonts& fonts() { return _fonts; }
  const AppPaths& paths() const { return _paths; }
  const WindowConfig& config() const { return _config; }
  // Null when the build names a service origin.
  const LocalSource* local_source() const { return _local.get(); }
  const NameSource* name_source() const { return _names.get(); }
  int text_size() const { return _text_size; }
  // Workers started in this run, searches and further loads alike.
  int workers_started() const { return _workers_started; }
  void set_text_size(int size) { _text_size = size; }
  // Weak references to everything a worker shares, to see it all freed.
  std::vector<std::weak_ptr<const void>> shared_probes() const {
    return {_source, _translator, _state, _show_examples, _poster};
  }

  QLineEdit* search_field() const { return _search_field; }
  QPushButton* search_button() const { return _search_button; }
  QPushButton* more_button() const { return _more_button; }
  QLabel* count_label() const { return _count_label; }
  QCheckBox* examples_box() const { return _examples_box; }
  QCheckBox* keep_english_box() const { return _keep_english_box; }
  QComboBox* engine_box() const { return _engine_box; }
  QCheckBox* remember_keys_box() const { return _remember_keys_box; }
  QLineEdit* google_key_field() const { return _google_key_field; }
  QLineEdit* deepl_key_field() const { return _deepl_key_field; }
  QPushButton* export_button() const { return _export_button; }
  QPushButton* bigger_button() const { return _bigger_button; }
  QPushButton* smaller_button() const { return _smaller_button; }
  QLabel* size_label() const { return _size_label; }
  QLabel* status_label() const { return _status_label; }
  ResultView* result_view() const { return _view; }

  // The engine code of the drop-down's selection, or of the first entry.
  std::string selected_engine() const;

  // Reader tools around the two actions; none of them acts while busy.
  // Puts the word in the search field and searches it.
  void search_word(const std::string& word);
  // Re-run the previous or next search of this run.
  void go_back();
  void go_forward();
  // The focus in the search field, its text selected.
  void focus_search();
  void open_find();
  // Closes the completion list or the find bar when open, else focus_search().
  void escape();
  // The result view's context menu at a point of its viewport; the caller owns it.
  QMenu* view_menu(const QPoint& viewport_pos);
  // Saves the shown entries as a tab-separated file for flash cards.
  void save_anki();
  // The view's selection as a search term (separators as spaces, trimmed).
  std::string selected_word() const;

  const SearchHistory& history() const { return _history; }
  const std::vector<DisplayRow>& last_rows() const { return _last_rows; }
  QCompleter* completer() const { return _completer; }
  FindBar* find_bar() const { return _find_bar; }
  WordLinks* word_links() const { return _links; }
  KanjiHover* kanji_hover() const { return _hover; }
  LearnerTools* learner_tools() const { return _learner; }
  const KanjiSource& kanji_source() const { return *_kanji; }
  const CardMeanings& card_meanings() const { return *_meanings; }

 public slots:
  void save_raw();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The window's frame is known once it is shown.
  void showEvent(QShowEvent* event) override;
  // A width the user gives the window is kept as the one it returns to.
  void resizeEvent(QResizeEvent* event) override;
  // The mouse's back and forward buttons anywhere in the window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place_window();
  QHBoxLayout* _build_search_row();
  QHBoxLayout* _build_options_row();
  QHBoxLayout* _build_keys_row();
  QHBoxLayout* _build_bar();
  QHBoxLayout* _build_result_area();
  void _set_start_values();
  void _fit_widths();
  // The smallest window that shows the rows whole, as far as the screen allows.
  void _fit_window();
  // Once, after the rows have settled.
  void _fit_window_later();
  void _install_size_control();
  void _make_export();
  void _connect_actions();
  void _install_reader_tools();
  void _install_reader_keys();
  void _install_kanji_cards();
  void _install_learner_tools();
  // The history's words that start with `typed` (all when empty), then the local dictionary's.
  void _refresh_completions(const QString& typed = {});
  SearchWorker _worker();
  // The rows shown before a search's entries: a kanji's card, on the local dictionary only.
  SearchWorker::LeadRows _lead_rows() const;

  // SearchScreen: run inside the closures that a worker posts.
  void show_rendered(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus,
                     const std::string& status) override;
  void show_again(bool keep_english) override;
  void finish_action() override;
  // Once a run, when the local dictionary lacks something: after the status of the first action.
  void _tell_missing();

  WindowConfig _config;
  AppPaths _paths;
  std::shared_ptr<KeyStore> _store;
  SettingsRecord _settings;
  int _text_size = SettingsRecord::DEFAULT_FONT_SIZE;
  AppFonts _fonts;

  std::shared_ptr<LocalSource> _local;  // the same object as _source, or null
  std::shared_ptr<NameSource> _names;   // with _local only
  std::shared_ptr<EntrySource> _source;
  std::shared_ptr<Translator> _translator;
  std::shared_ptr<SearchState> _state;
  std::shared_ptr<std::atomic<bool>> _show_examples;
  std::shared_ptr<Poster> _poster;
  std::shared_ptr<KanjiSource> _kanji;
  std::unique_ptr<CardMeanings> _meanings;
  std::unique_ptr<Options> _options;
  std::unique_ptr<TextSize> _size;
  std::unique_ptr<RawExport> _export;
  SearchHistory _history;
  std::vector<DisplayRow> _last_rows;  // as shown, for the flash-card file
  QString _anki_folder;  // where the last flash-card file went in this run
  int _workers_started = 0;
  bool _missing_told = false;
  bool _names_missing_told = false;

  QLineEdit* _search_field = nullptr;
  QPushButton* _search_button = nullptr;
  QPushButton* _more_button = nullptr;
  QLabel* _count_label = nullptr;
  QCheckBox* _examples_box = nullptr;
  QCheckBox* _keep_english_box = nullptr;
  QLabel* _engine_label = nullptr;
  QComboBox* _engine_box = nullptr;
  QCheckBox* _remember_keys_box = nullptr;
  QLineEdit* _google_key_field = nullptr;
  QLineEdit* _deepl_key_field = nullptr;
  QPushButton* _export_button = nullptr;
  QPushButton* _bigger_button = nullptr;
  QPushButton* _smaller_button = nullptr;
  QLabel* _size_label = nullptr;
  QLabel* _status_label = nullptr;
  std::string _cut_note;  // said after each status of a search whose text was cut
  std::vector<ClipRow*> _rows;  // the four rows above the result view
  bool _fit_pending = false;
  int _chosen_width = 0;  // the window's width when the rows need no more
  bool _fitting = false;  // the window is being sized to its rows, not by the user
  ResultView* _view = nullptr;
  QCompleter* _completer = nullptr;
  FindBar* _find_bar = nullptr;
  WordLinks* _links = nullptr;
  KanjiHover* _hover = nullptr;
  LearnerTools* _learner = nullptr;
};

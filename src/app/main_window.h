#pragma once

#include "app/export.h"
#include "app/fonts.h"
#include "app/options.h"
#include "app/result_menu.h"
#include "app/search_completer.h"
#include "app/search_flow.h"
#include "app/settings.h"
#include "app/text_size.h"
#include "app/window_config.h"
#include "app/window_fit.h"
#include "app/window_rows.h"

#include <QMainWindow>
#include <QString>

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
class CardMeanings;
class FindBar;
class KanjiHover;
class LearnerTools;
class Poster;
class ResultView;
class WordLinks;

class MainWindow : public QMainWindow {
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
  void set_status(const std::string& text);

  const SearchState& state() const { return _flow->state(); }
  SearchFlow& flow() { return *_flow; }
  // Where the entries come from: the service's client, or the local dictionary.
  EntrySource& client() { return *_sources.source; }
  Translator& translator() { return *_sources.translator; }
  SettingsRecord& settings() { return _settings; }
  AppFonts& fonts() { return _fonts; }
  const AppPaths& paths() const { return _paths; }
  const WindowConfig& config() const { return _config; }
  // Null when the build names a service origin.
  const LocalSource* local_source() const { return _sources.local.get(); }
  const NameSource* name_source() const { return _sources.names.get(); }
  int text_size() const { return _text_size; }
  // Workers started in this run, searches and further loads alike.
  int workers_started() const { return _flow->workers_started(); }
  void set_text_size(int size) { _text_size = size; }
  // Weak references to everything a worker shares, to see it all freed.
  std::vector<std::weak_ptr<const void>> shared_probes() const { return _flow->shared_probes(); }

  QLineEdit* search_field() const { return _top.search_field; }
  QPushButton* search_button() const { return _top.search_button; }
  QPushButton* more_button() const { return _top.more_button; }
  QLabel* count_label() const { return _top.count_label; }
  QCheckBox* examples_box() const { return _top.examples_box; }
  QCheckBox* keep_english_box() const { return _top.keep_english_box; }
  QComboBox* engine_box() const { return _top.engine_box; }
  QCheckBox* remember_keys_box() const { return _top.remember_keys_box; }
  QLineEdit* google_key_field() const { return _top.google_key_field; }
  QLineEdit* deepl_key_field() const { return _top.deepl_key_field; }
  QPushButton* export_button() const { return _top.export_button; }
  QPushButton* bigger_button() const { return _top.bigger_button; }
  QPushButton* smaller_button() const { return _top.smaller_button; }
  QLabel* size_label() const { return _top.size_label; }
  QLabel* status_label() const { return _top.status_label; }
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

  const SearchHistory& history() const { return _flow->history(); }
  const std::vector<DisplayRow>& last_rows() const { return _last_rows; }
  QCompleter* completer() const { return _completions->completer(); }
  FindBar* find_bar() const { return _find_bar; }
  WordLinks* word_links() const { return _links; }
  KanjiHover* kanji_hover() const { return _hover; }
  LearnerTools* learner_tools() const { return _learner; }
  const KanjiSource& kanji_source() const { return *_sources.kanji; }
  const CardMeanings& card_meanings() const { return *_meanings; }
  CardMeanings& card_meanings() { return *_meanings; }
  ResultMenu& result_menu() { return _menu; }

 public slots:
  void save_raw();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The window's frame is known once it is shown.
  void showEvent(QShowEvent* event) override;
  // A width the user gives the window is kept as the one it returns to.
  void resizeEvent(QResizeEvent* event) override;
  // The window's first paint lets the loads start.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHBoxLayout* _build_result_area();
  void _set_start_values();
  // The smallest size that shows the rows whole and a few lines of results.
  QSize _least_size() const;
  void _install_size_control();
  void _make_export();
  void _connect_actions();
  void _install_reader_tools();
  void _install_kanji_cards();
  void _install_learner_tools();
  void _make_flow();

  WindowConfig _config;
  AppPaths _paths;
  std::shared_ptr<KeyStore> _store;
  WindowFit _fit;
  SettingsRecord _settings;
  int _text_size = SettingsRecord::DEFAULT_FONT_SIZE;
  AppFonts _fonts;

  std::shared_ptr<Poster> _poster;
  SearchSources _sources;
  bool _loads_started = false;
  std::unique_ptr<SearchFlow> _flow;
  std::unique_ptr<CardMeanings> _meanings;
  std::unique_ptr<Options> _options;
  std::unique_ptr<TextSize> _size;
  std::unique_ptr<RawExport> _export;
  std::vector<DisplayRow> _last_rows;  // as shown, for the flash-card file
  QString _anki_folder;  // where the last flash-card file went in this run
  ResultMenu _menu;

  WindowRows _top;  // the four rows above the result view
  ResultView* _view = nullptr;
  SearchCompleter* _completions = nullptr;
  FindBar* _find_bar = nullptr;
  WordLinks* _links = nullptr;
  KanjiHover* _hover = nullptr;
  LearnerTools* _learner = nullptr;
};

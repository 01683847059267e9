/*
 * Builds the main window and joins its parts through callbacks: the search flow, the result view,
 * kanji cards, completions, the find bar and the learner's tools. A search, wherever it starts,
 * goes through run_search to _flow, which answers through the hooks set in _make_flow; these
 * update the status line, the buttons and the page. The rows last shown stay in _last_rows, which
 * unfolding, the view's menu and the Anki export read again. Searches and kanji card translations
 * share one translator, so each waits for the other's turn. The constructor's order matters,
 * because many callbacks use members that are filled in by later steps.
 */
#include "app/main_window.h"

#include "app/anki_export.h"
#include "app/card_meanings.h"
#include "app/find_bar.h"
#include "app/kanji_card.h"
#include "app/kanji_rows.h"
#include "app/learner_tools.h"
#include "app/poster.h"
#include "app/reader_keys.h"
#include "app/result_view.h"
#include "app/status_texts.h"
#include "keep/entry_word.h"
#include "app/text_styles.h"
#include "app/word_links.h"
#include "common/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The service label comes from the build configuration, but the version number is part of the
// literal here.
QString MainWindow::title_text() {
  return qs(std::string("日本語→ウクライナ語辞典（") + build_config::SERVICE_LABEL + " 変換） v1.3");
}

// The later initializers read _config because `config` has already been moved from, so _config has
// to be declared before _paths and _store. A key store given in the config takes the place of the
// normal CredentialStore.
MainWindow::MainWindow(WindowConfig config, QWidget* parent)
    : QMainWindow(parent),
      _config(std::move(config)),
      _paths(AppPaths::in(_config.home, _config.find_home)),
      _store(_config.key_store ? _config.key_store
                               : std::make_shared<CredentialStore>(_config.credential_service)),
      _fit(this, [this] { return _least_size(); }, [this] { return _top.one_line_width(); }) {
  setWindowTitle(title_text());
  _fit.place();

  // Loaded before anything that reads it: the text size just below, then the options' start values
  // and the learner's tools.
  _settings = SettingsRecord::load(_paths.settings);
  _text_size = _settings.font_size();
  // Any stored number is possible; the first apply clamps the size, the fonts start clamped too.
  _fonts = AppFonts::make(platform::font_families(), TextSize::clamp_size(_text_size));

  // Made before the sources, since both of their callbacks take a copy of this pointer. With that
  // copy a load that ends late still has a valid poster, even when the window has gone.
  _poster = std::make_shared<Poster>(this);
  // Once the local dictionary can be searched, the status line stops saying that it is being prepared.
  auto ready = [poster = _poster, this] {
    poster->post([this] {
      // Clears the line only if it still shows the preparing text, so a message that came in the
      // meantime stays.
      if (_top.status_label->text().toStdString() == status_text::preparing()) set_status("");
    });
  };
  // The kanji data load while the window is built; only a failure is told, once.
  auto kanji_done = [poster = _poster, this] {
    poster->post([this] {
      if (const std::string failure = _sources.kanji->failure(); !failure.empty()) set_status(failure);
    });
  };
  _sources = SearchSources::make(_config, _paths, std::move(ready), std::move(kanji_done));

  // Handed over by setCentralWidget below; the layout belongs to this widget, and the stretch of 1
  // gives the result area the spare height.
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Text size changes reach the widgets through the event loop.
  _top.build(column, [this] { _fit.fit_later(); });
  column->addLayout(_build_result_area(), 1);
  setCentralWidget(central);
  // Before _connect_actions, so that setting the examples box here cannot reach its toggled
  // handler while _flow is still null.
  _set_start_values();

  _install_size_control();
  // Needs the view from _build_result_area and the hooks from _install_size_control. The completer
  // and the kanji card do not exist yet and take their fonts when they are made.
  apply_size();

  _make_flow();
  _make_export();
  _connect_actions();
  _install_reader_tools();
  _install_kanji_cards();
  // After the flow and the completer, because it restores the kept history into _flow and then
  // refreshes _completions.
  _install_learner_tools();
  refresh_buttons();
  _top.search_field->setFocus();
  // The last message set wins: a settings notice replaces the missing home folder message, which
  // replaces the preparing text.
  if (_sources.local && _sources.local->loading()) set_status(status_text::preparing());
  if (!_paths.has_home()) set_status(status_text::no_home());
  if (const std::string notice = _settings.take_notice(); !notice.empty()) set_status(notice);
}

MainWindow::~MainWindow() {
  // Repeated here because a window can be destroyed without a close event; shutting must therefore
  // work a second time after closeEvent.
  _poster->shut();
  // Removed while the members still exist: the filter reads _loads_started and _sources, and the
  // application may deliver events during the rest of the destruction.
  qApp->removeEventFilter(this);
  // Loads still held back end without loading.
  _sources.starts->close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A running worker is abandoned: what it would still post is dropped.
  _poster->shut();
  QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later: the widgets may not have taken up the first text size yet.
  _fit.fit_later();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  _fit.resized();
}

QHBoxLayout* MainWindow::_build_result_area() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 8, 8, 8);
  // Many later steps use _view without checking it, among them _least_size, the size hooks and the
  // find bar, so the result area is built before them.
  _view = new ResultView(TextStyles(_fonts));
  _view->set_button_font(QApplication::font());
  row->addWidget(_view, 1);
  return row;
}

void MainWindow::_set_start_values() {
  _options = std::make_unique<Options>(
      OptionWidgets{_top.examples_box, _top.keep_english_box, _top.engine_box, _top.remember_keys_box,
                    _top.google_key_field, _top.deepl_key_field},
      _settings, *_store, [this](QString text) { set_status(text.toStdString()); });
  _options->apply_startup_values();
}

// The width is that of the top part alone; the height adds room for the results. With a frame
// width of 1 and a line spacing of 20, view_frame is 2 + 16 = 18 and the height grows by 16 + 18 +
// 4 * 20 = 114.
QSize MainWindow::_least_size() const {
  QSize least = _top.least();
  // The result area's padding, the view's own, and a few lines of text.
  constexpr int VIEW_LINES = 4;
  const int view_frame = 2 * _view->frameWidth() + 16;
  least.rheight() += 16 + view_frame + VIEW_LINES * QFontMetrics(_fonts.body).lineSpacing();
  return least;
}

void MainWindow::_install_size_control() {
  TextSize::Hooks hooks;
  hooks.set_fonts = [this](int n) {
    _text_size = n;
    _fonts.set_size(n);
    _view->set_styles(TextStyles(_fonts));
    _top.search_field->setFont(_fonts.search);
    // Both checks are needed for the size applied in the constructor, which comes before these two
    // are made.
    if (_completions) _completions->set_font(_fonts.search);
    if (_hover) _hover->set_fonts(_fonts.body, _fonts.japanese);
  };
  // Widths in characters and the embedded button follow the interface font.
  hooks.applied = [this](int n) {
    _view->set_button_font(QApplication::font());
    _top.fit_widths(_fonts.search);
    _fit.fit_later();
    // Written to the settings at each applied size, so the next start reads it back through
    // font_size().
    _settings.set("font_size", n);
    _settings.save_conf();
  };
  _size = std::make_unique<TextSize>(
      _text_size, TextSize::Widgets{_top.engine_box, _top.size_label, _top.smaller_button, _top.bigger_button},
      std::move(hooks));
  _size->install_bindings();
}

void MainWindow::_make_export() {
  // The export holds its own copy of the source pointer and asks for the JSON when it saves, not
  // now. Dialogs are replaced below only where the config gives one; otherwise RawExport keeps its
  // own.
  _export = std::make_unique<RawExport>([source = _sources.source] { return source->last_json(); }, this);
  if (_config.ask_save_path) {
    _export->ask_path = [this] { return _config.ask_save_path(this, RawExport::SUGGESTED_NAME, QString()); };
  }
  if (_config.show_info) {
    _export->inform = [this](const QString& title, const QString& text) { _config.show_info(this, title, text); };
  }
  if (_config.show_warning) {
    _export->warn = [this](const QString& title, const QString& text) { _config.show_warning(this, title, text); };
  }
}

void MainWindow::_connect_actions() {
  connect(_top.search_button, &QPushButton::clicked, this, &MainWindow::run_search);
  connect(_top.more_button, &QPushButton::clicked, this, &MainWindow::more_words);
  connect(_view, &ResultView::more_requested, this, &MainWindow::more_words);
  connect(_top.export_button, &QPushButton::clicked, this, &MainWindow::save_raw);
  connect(_top.search_field, &QLineEdit::returnPressed, this, &MainWindow::run_search);
  // The worker reads the box through this copy; widgets stay on this thread.
  connect(_top.examples_box, &QCheckBox::toggled, this, [this](bool on) { _flow->set_show_examples(on); });
}

std::string MainWindow::selected_engine() const { return _options->selected_engine(); }

// Reached from the flow through view.prepare; it passes the current options to the translator that
// the flow and the kanji cards share.
void MainWindow::prepare() { _options->prepare(*_sources.translator); }

void MainWindow::_make_flow() {
  SearchFlow::View view;
  view.status = [this](const std::string& text) { set_status(text); };
  // Unlike set_status, this gives the tooltip a text of its own, so a short status can carry a
  // longer explanation.
  view.status_tip = [this](const std::string& text, const std::string& tip) {
    _top.status_label->setText(qs(text));
    _top.status_label->setToolTip(plain_tooltip(qs(tip)));
  };
  view.shown_status = [this] { return _top.status_label->text().toStdString(); };
  view.show = [this](const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus) {
    // The notice is read from the flow's state, not passed along, so the flow has to set it before
    // it calls show.
    show_rows(rows, _flow->state().notice, focus);
    // Words kept while offline take the Ukrainian this search brought.
    if (_learner) _learner->shown(words_shown(rows, _flow->state().entries));
  };
  view.refresh = [this] { refresh_buttons(); };
  view.prepare = [this] { prepare(); };
  view.keep_english = [this] { return _top.keep_english_box->isChecked(); };
  view.examples = [this] { return _top.examples_box->isChecked(); };
  view.searched = [this](const std::string& word) {
    _learner->searched(word);
    // Later: Return may reach here from inside the completer's own key handling.
    QMetaObject::invokeMethod(this, [this] { _completions->refresh(); }, Qt::QueuedConnection);
    // A new search starts with the split folded again; the unfold link in the view opens it for
    // the current page.
    _view->set_split_unfolded(false);
  };
  view.finished = [this] {
    // A card shown during the action has waited for the Translator.
    _hover->refresh(true);
  };
  // Several hooks read _flow, which stays null until this assignment is done, so SearchFlow must
  // not call them from its constructor.
  _flow = std::make_unique<SearchFlow>(_sources, _poster, _paths.error_log, std::move(view));
}

void MainWindow::run_search() {
  // While a kanji card's translation has its turn, the search is put off and this method runs
  // again afterwards. The field is read on that later run, so it searches what is typed by then.
  if (_meanings->running()) return _meanings->after_turn([this] { run_search(); });
  _flow->search(_top.search_field->text().toStdString());
}

void MainWindow::more_words() {
  if (_meanings->running()) return _meanings->after_turn([this] { more_words(); });
  _flow->more();
}

void MainWindow::more_or_search() {
  // A word typed in place of the current one is a new search, not more of the old one.
  const std::string typed = SearchFlow::searched_text(_top.search_field->text().toStdString());
  // With 猫 as the current word, typing 犬 in the focused field starts a search. An unchanged 猫, an
  // empty field or focus elsewhere asks for more words instead.
  if (_top.search_field->hasFocus() && !typed.empty() && typed != state().word) {
    run_search();
  } else {
    more_words();
  }
}

void MainWindow::refresh_buttons() {
  const SearchState& state = _flow->state();
  _top.search_button->setEnabled(_flow->can_search());
  const bool more_possible = _flow->can_more();
  _top.more_button->setEnabled(more_possible);
  // The button inside the page does not always exist, so it is checked; it follows the same state
  // as the one in the top bar.
  if (QPushButton* embedded = _view->more_button()) embedded->setEnabled(more_possible);
  _top.count_label->setText(qs(status_text::count_label(state.entries.size(), state.done)));
}

void MainWindow::apply_size() {
  _size->set_size(_text_size);
  _size->apply_size();
}

void MainWindow::show_rows(const std::vector<DisplayRow>& rows, const std::string& notice,
                           std::optional<std::size_t> focus) {
  // ENAMDICT is credited beside EDICT on a page that shows names.
  const SearchState& state = _flow->state();
  _view->show_page({&rows, notice, focus, state.done, state.busy, _sources.source->has_examples(), _flow->shows_names()});
  // Unfolding passes _last_rows itself as `rows`; the vector is then assigned to itself, which
  // leaves it unchanged.
  _last_rows = rows;
}

void MainWindow::set_status(const std::string& text) {
  _top.status_label->setText(qs(text));
  // A long error may wrap past what the user reads; hovering shows all of it.
  _top.status_label->setToolTip(plain_tooltip(qs(text)));
}

void MainWindow::_install_kanji_cards() {
  // The hooks go by position: whether a card may translate now, handing the options to the
  // translator, and redrawing the card. The first keeps cards off the translator while a search is
  // busy or holds the turn.
  _meanings = std::make_unique<CardMeanings>(
      _sources.translator, _poster,
      CardMeanings::Hooks{[this] { return !state().busy && _flow->turn_free(); },
                          [this] { _options->hand_over(*_sources.translator); },
                          [this] { _hover->refresh(); }});
  KanjiHover::Hooks hooks;
  hooks.lookup = [this](char32_t code) -> std::optional<Kanji> {
    const auto kanji = _sources.kanji->dictionary();
    // While there is no dictionary, as before the load has finished, a lookup finds nothing
    // instead of waiting.
    return kanji ? kanji->find(code) : std::nullopt;
  };
  hooks.meanings = [this](const std::vector<std::string>& english, bool ask) { return _meanings->shown(english, ask); };
  _hover = new KanjiHover(_view, std::move(hooks));
  _hover->set_delay(_config.kanji_card_delay_ms);
  _hover->set_fonts(_fonts.body, _fonts.japanese);
}

void MainWindow::save_raw() { _export->save_raw(); }

void MainWindow::_install_reader_tools() {
  _links = new WordLinks(_view);
  connect(_links, &WordLinks::word_clicked, this, [this](const QString& word) {
    // Every link except the unfold link carries a word to search. The unfold link shows the same
    // rows again without a new search and without moving to a row.
    if (word != QLatin1String(ResultView::UNFOLD_LINK)) return search_word(word.toStdString());
    _view->set_split_unfolded(true);
    show_rows(_last_rows, state().notice, std::nullopt);
  });

  _completions = new SearchCompleter(
      _top.search_field, [this](const QString& typed) { return _flow->completions(typed.toStdString()); },
      [this] { run_search(); }, this);
  _completions->set_font(_fonts.search);

  _find_bar = new FindBar(_view);
  _find_bar->set_room([view = _view](int height) { view->set_top_room(height); });
  _view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu* menu = view_menu(pos);
    // popup() returns at once, so the menu cannot be deleted here and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(_view->viewport()->mapToGlobal(pos));
  });
  // The actions go by position, so their order must match the members of the struct that
  // ReaderKeys takes.
  new ReaderKeys(this, {[this] { go_back(); }, [this] { go_forward(); }, [this] { focus_search(); },
                        [this] { escape(); }, [this] { open_find(); }, [this] { more_or_search(); }});
  qApp->installEventFilter(this);
}

// Installed on the application, so it sees events for all objects of the interface's thread. It
// only watches: the base class decides the result, and no event is swallowed here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window's first paint: the loads may take the processor from now on.
  if (event->type() == QEvent::Paint && !_loads_started) {
    _loads_started = true;
    _sources.starts->painted->open();
  }
  return QMainWindow::eventFilter(watched, event);
}

// Shared by links, back and forward, the view's menu and the learner's tools. The word goes
// through the search field, because run_search reads it from there; a blank word or a busy flow
// changes nothing.
void MainWindow::search_word(const std::string& word) {
  const std::string trimmed = text::trim(word);
  if (state().busy || trimmed.empty()) return;
  _top.search_field->setText(qs(trimmed));
  run_search();
}

void MainWindow::go_back() {
  if (const auto word = _flow->back()) search_word(*word);
}

void MainWindow::go_forward() {
  if (const auto word = _flow->forward()) search_word(*word);
}

void MainWindow::focus_search() {
  _top.search_field->setFocus(Qt::ShortcutFocusReason);
  _top.search_field->selectAll();
}

void MainWindow::open_find() {
  const QString selected = _view->textCursor().selectedText();
  // Qt puts a paragraph separator where a selection crosses paragraphs. Such a selection is not
  // taken over, and the find field keeps its earlier text.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) _find_bar->field()->setText(selected);
  _find_bar->open();
}

// Each press undoes one thing: first an open completion list, then the find bar, and only then
// does the focus go to the search field.
void MainWindow::escape() {
  if (_completions->close_list()) return;
  if (_find_bar->isVisible()) return _find_bar->close_bar();
  focus_search();
}

std::string MainWindow::selected_word() const { return _menu.selected_word(); }

QMenu* MainWindow::view_menu(const QPoint& pos) { return _menu.at(pos); }

void MainWindow::_install_learner_tools() {
  LearnerTools::Hooks hooks;
  hooks.status = [this](const std::string& text) { set_status(text); };
  hooks.search = [this](const std::string& word) { search_word(word); };
  hooks.busy = [this] { return state().busy; };
  hooks.keep_english = [this] { return _top.keep_english_box->isChecked(); };
  hooks.forget_history = [this] {
    _flow->forget_history();
    _completions->refresh();
  };
  hooks.ask_path = [this](const QString& suggested, const QString& suffix) {
    const QString folder = qs(_paths.home);
    return _config.ask_save_path ? _config.ask_save_path(this, suggested, folder)
                                 : ask_save_file(this, suggested, suffix, folder);
  };
  hooks.translate = [this](std::vector<std::string> english, CardMeanings::Done done) {
    // `done` is passed as a copy so that it can still be called here. A refused request is
    // answered with an empty map, and the caller is not left waiting.
    if (!_meanings || !_meanings->translate(std::move(english), done)) done({});
  };
  _learner = new LearnerTools(_paths.home, _settings, _poster, _config.anki_timeout, std::move(hooks), this,
                              _config.writer_timing);
  // Filled by position and only after _learner exists. The rows and entries are given as functions
  // returning references, so the menu reads the current ones each time without copying them.
  _menu = {_view,
           _learner,
           [this] { return state().busy; },
           [this]() -> const std::vector<DisplayRow>& { return _last_rows; },
           [this]() -> const std::vector<DictionaryEntry>& { return state().entries; },
           [this](const std::string& word) { search_word(word); },
           [this] { save_anki(); }};
  _flow->restore_history(_learner->start_history());
  _completions->refresh();
}

void MainWindow::save_anki() {
  // While a search is busy the rows may still change, and without rows there is nothing to export.
  if (state().busy || _last_rows.empty()) return;
  const std::string tsv = anki::tsv(_last_rows);
  const QString suggested = QString::fromLatin1(anki::SUGGESTED_NAME);
  const QString suffix = QString::fromLatin1(anki::DEFAULT_SUFFIX);
  // The home folder first, then wherever the last file went.
  const QString folder = !_anki_folder.isEmpty() ? _anki_folder : qs(_paths.home);
  const QString chosen = _config.ask_save_path ? _config.ask_save_path(this, suggested, folder)
                                               : ask_save_file(this, suggested, suffix, folder);
  if (chosen.isEmpty()) return;
  const QString path = RawExport::with_suffix(chosen, suffix);
  if (_export->save_to(path, tsv)) _anki_folder = QFileInfo(path).absolutePath();
}

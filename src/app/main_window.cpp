#include "app/main_window.h"

#include "app/anki_export.h"
#include "app/card_meanings.h"
#include "app/char_widths.h"
#include "app/clip_row.h"
#include "app/find_bar.h"
#include "app/kanji_card.h"
#include "app/kanji_rows.h"
#include "app/learner_tools.h"
#include "app/poster.h"
#include "app/result_view.h"
#include "app/status_texts.h"
#include "app/text_styles.h"
#include "app/word_links.h"
#include "common/text.h"
#include "keep/entry_word.h"

#include <QTextDocument>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int SEARCH_FIELD_CHARS = 22;
constexpr int KEY_FIELD_CHARS = 22;
constexpr int ENGINE_BOX_CHARS = 28;
constexpr int SIZE_BUTTON_CHARS = 4;
// Room kept for the count and the status line, and the result lines a window keeps.
const QString LONG_COUNT = QStringLiteral("999件表示中（これで全部です）");
const QString LONG_STATUS = QStringLiteral("「たべました」20件（Google翻訳（無料））");
constexpr int VIEW_LINES = 4;
// What the field holds: a pasted megabyte is cut as it comes in, where laying out a line of
// Qt's default 32,767 characters froze the window; still enough to tell that it was cut.
constexpr int SEARCH_FIELD_MAX = 4 * static_cast<int>(LocalDictionary::MAX_KEYWORD_CHARS);

// The text a search takes from the field: trimmed, and a text longer than any keyword cut at
// a word.
std::string searched_text(const QLineEdit* field) {
  return text::cut_at_word(text::trim(field->text().toStdString()), LocalDictionary::MAX_KEYWORD_CHARS);
}

// An item with its outer padding, left and right, in pixels.
void pack(QHBoxLayout* row, QWidget* widget, int left = 0, int right = 0) {
  if (left) row->addSpacing(left);
  row->addWidget(widget);
  if (right) row->addSpacing(right);
}

struct Packed {
  QWidget* widget;
  int left = 0;
  int right = 0;
};

// Items that line up from the right edge inwards, in the order given.
void pack_from_right(QHBoxLayout* row, std::initializer_list<Packed> items) {
  std::vector<Packed> inwards(items);
  std::reverse(inwards.begin(), inwards.end());
  for (const Packed& item : inwards) pack(row, item.widget, item.left, item.right);
}

QHBoxLayout* padded_row(int left, int top, int right, int bottom) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(left, top, right, bottom);
  row->setSpacing(0);
  return row;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLineEdit* masked_field() {
  auto* field = new QLineEdit;
  field->setEchoMode(QLineEdit::Password);
  // Shows every character as U+2022.
  field->setStyleSheet("QLineEdit { lineedit-password-character: 8226; }");
  return field;
}

}  // namespace

QString MainWindow::title_text() {
  return qs(std::string("日本語→ウクライナ語辞典（") + build_config::SERVICE_LABEL + " 変換） v1.3");
}

MainWindow::MainWindow(WindowConfig config, QWidget* parent)
    : QMainWindow(parent),
      _config(std::move(config)),
      _paths(AppPaths::in(_config.home, _config.find_home)),
      _store(_config.key_store ? _config.key_store
                               : std::make_shared<CredentialStore>(_config.credential_service)) {
  setWindowTitle(title_text());
  _place_window();

  _settings = SettingsRecord::load(_paths.settings);
  _text_size = _settings.font_size();
  // Any stored number is possible; the first apply clamps the size, the fonts start clamped too.
  _fonts = AppFonts::make(platform::font_families(), TextSize::clamp_size(_text_size));

  TranslatorConfig translator_config = _config.translator;
  if (translator_config.cache_path.empty()) {
    translator_config.cache_path = _paths.cache;
    translator_config.cache_file = _paths.has_home();
  }
  _poster = std::make_shared<Poster>(this);
  if (_config.service_origin.empty()) {
    // Loads on its own thread: the window never waits for it. Once it can be searched, the
    // status line stops saying that it is being prepared.
    auto ready = [poster = _poster, this] {
      poster->post([this] {
        if (_status_label->text().toStdString() == status_text::preparing()) set_status("");
      });
    };
    _local = _config.local_loader
                 ? std::make_shared<LocalSource>(_config.local_loader, _config.edict_path, std::move(ready))
                 : std::make_shared<LocalSource>(_config.edict_path, _paths.index_dir, std::move(ready));
    // The names load on a thread of their own: the words never wait for them.
    _names = std::make_shared<NameSource>(_config.enamdict_path, _paths.index_dir);
    _local->set_names(_names);
    _source = _local;
  } else {
    _source = std::make_shared<VelmoriClient>(_config.service_origin, _config.client_pause, _config.client_timeout);
  }
  _translator = std::make_shared<Translator>("", "", "auto", std::move(translator_config));
  // Loads while the window is built; only a failure is told, once.
  auto kanji_done = [poster = _poster, this] {
    poster->post([this] {
      if (const std::string failure = _kanji->failure(); !failure.empty()) set_status(failure);
    });
  };
  _kanji = _config.kanji_loader
               ? std::make_shared<KanjiSource>(_config.kanji_loader, _config.kanjidic_path, std::move(kanji_done))
               : std::make_shared<KanjiSource>(_config.kanjidic_path, std::move(kanji_done));

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _rows = {new ClipRow(_build_search_row(), ClipRow::Anchor::Left),
           new ClipRow(_build_options_row(), ClipRow::Anchor::Left),
           new ClipRow(_build_keys_row(), ClipRow::Anchor::Left),
           new ClipRow(_build_bar(), ClipRow::Anchor::Right)};
  for (ClipRow* row : _rows) {
    column->addWidget(row);
    // Text size changes reach the widgets through the event loop.
    row->relaid = [this] { _fit_window_later(); };
  }
  column->addLayout(_build_result_area(), 1);
  setCentralWidget(central);
  _set_start_values();

  _install_size_control();
  apply_size();

  _state = std::make_shared<SearchState>();
  _make_export();
  _connect_actions();
  _install_reader_tools();
  _install_kanji_cards();
  _install_learner_tools();
  refresh_buttons();
  _search_field->setFocus();
  if (_local && _local->loading()) set_status(status_text::preparing());
  if (!_paths.has_home()) set_status(status_text::no_home());
  if (const std::string notice = _settings.take_notice(); !notice.empty()) set_status(notice);
}

MainWindow::~MainWindow() {
  _poster->shut();
  qApp->removeEventFilter(this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A running worker is abandoned: what it would still post is dropped.
  _poster->shut();
  QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later: the widgets may not have taken up the first text size yet.
  _fit_window_later();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!_fitting) _chosen_width = width();
}

void MainWindow::_place_window() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  resize(std::min(1000, area.width() - 60), std::min(780, area.height() - 120));
  _chosen_width = width();
  move(area.left() + 20, area.top() + 20);
}

QHBoxLayout* MainWindow::_build_search_row() {
  auto* row = padded_row(8, 8, 8, 8);
  _search_field = new QLineEdit;
  _search_field->setObjectName("search_field");
  _search_field->setMaxLength(SEARCH_FIELD_MAX);
  _search_button = new QPushButton("検索");
  _more_button = new QPushButton(ResultView::MORE_TEXT);
  _count_label = new QLabel;
  pack(row, new QLabel("日本語:"));
  pack(row, _search_field, 4, 4);
  pack(row, _search_button, 4, 4);
  pack(row, _more_button, 4, 4);
  pack(row, _count_label, 8, 8);
  row->addStretch(1);
  return row;
}

QHBoxLayout* MainWindow::_build_options_row() {
  auto* row = padded_row(8, 0, 8, 0);
  _examples_box = new QCheckBox("例文を表示");
  _keep_english_box = new QCheckBox("英語原文を［ ］で併記");
  _engine_label = new QLabel("   翻訳:");
  _engine_box = new QComboBox;
  _engine_box->setEditable(false);
  for (const EngineChoice& choice : ENGINES) _engine_box->addItem(qs(choice.display_name), qs(choice.code));
  _remember_keys_box = new QCheckBox("APIキーを保存");
  pack(row, _examples_box, 0, 10);
  pack(row, _keep_english_box);
  pack(row, _engine_label);
  pack(row, _engine_box, 4, 4);
  pack(row, _remember_keys_box, 10, 10);
  row->addStretch(1);
  return row;
}

QHBoxLayout* MainWindow::_build_keys_row() {
  auto* row = padded_row(8, 4, 8, 0);
  _google_key_field = masked_field();
  _deepl_key_field = masked_field();
  pack(row, new QLabel("Google APIキー:"));
  pack(row, _google_key_field, 4, 12);
  pack(row, new QLabel("DeepL APIキー:"));
  pack(row, _deepl_key_field, 4, 4);
  row->addStretch(1);
  return row;
}

QHBoxLayout* MainWindow::_build_bar() {
  auto* row = padded_row(8, 4, 8, 4);
  _export_button = new QPushButton("受信データを保存");
  _bigger_button = new QPushButton("A＋");
  _size_label = new QLabel;
  _smaller_button = new QPushButton("A－");
  _status_label = new QLabel;
  // Statuses carry servers' texts (AnkiConnect's errors): never read as rich text.
  _status_label->setTextFormat(Qt::PlainText);
  // A long status is cut at the window's edge instead of widening the window.
  _status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pack(row, _status_label);
  row->setStretchFactor(_status_label, 1);
  pack_from_right(row, {{_export_button}, {_bigger_button, 0, 16}, {_size_label, 4, 4}, {_smaller_button}});
  return row;
}

QHBoxLayout* MainWindow::_build_result_area() {
  auto* row = padded_row(8, 8, 8, 8);
  _view = new ResultView(TextStyles(_fonts));
  _view->set_button_font(QApplication::font());
  row->addWidget(_view, 1);
  return row;
}

void MainWindow::_set_start_values() {
  _options = std::make_unique<Options>(
      OptionWidgets{_examples_box, _keep_english_box, _engine_box, _remember_keys_box,
                    _google_key_field, _deepl_key_field},
      _settings, *_store, [this](QString text) { set_status(text.toStdString()); });
  _options->apply_startup_values();
  _show_examples = std::make_shared<std::atomic<bool>>(_examples_box->isChecked());
}

void MainWindow::_fit_widths() {
  const QFont interface_font = QApplication::font();
  _search_field->setFixedWidth(line_edit_width(_search_field, _fonts.search, SEARCH_FIELD_CHARS));
  _google_key_field->setFixedWidth(line_edit_width(_google_key_field, interface_font, KEY_FIELD_CHARS));
  _deepl_key_field->setFixedWidth(line_edit_width(_deepl_key_field, interface_font, KEY_FIELD_CHARS));
  _engine_box->setFixedWidth(combo_box_width(_engine_box, interface_font, ENGINE_BOX_CHARS));
  _bigger_button->setFixedWidth(push_button_width(_bigger_button, interface_font, SIZE_BUTTON_CHARS));
  _smaller_button->setFixedWidth(push_button_width(_smaller_button, interface_font, SIZE_BUTTON_CHARS));
  const QFontMetrics interface_metrics(interface_font);
  _count_label->setMinimumWidth(interface_metrics.horizontalAdvance(LONG_COUNT));
  _status_label->setMinimumWidth(interface_metrics.horizontalAdvance(LONG_STATUS));
}

void MainWindow::_fit_window_later() {
  if (_fit_pending) return;
  _fit_pending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _fit_pending = false;
        _fit_window();
      },
      Qt::QueuedConnection);
}

void MainWindow::_fit_window() {
  int width = 0;
  int height = 0;
  for (const ClipRow* row : _rows) {
    width = std::max(width, row->needed_width());
    height += row->sizeHint().height();
  }
  // The result area's padding, the view's own, and a few lines of text.
  const int view_frame = 2 * _view->frameWidth() + 16;
  height += 16 + view_frame + VIEW_LINES * QFontMetrics(_fonts.body).lineSpacing();

  // Never larger than the screen: there the rows are cut at its edge instead.
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize decorations = frameGeometry().size() - size();
  const QSize least = QSize(width, height).boundedTo(area.size() - decorations);
  _fitting = true;
  setMinimumSize(least);
  // As wide as the user made the window, or as the rows need when that is more: larger text
  // widens it, smaller text gives the width back.
  const int wanted = std::max(_chosen_width, least.width());
  if (isVisible() && wanted != this->width()) resize(wanted, this->height());
  _fitting = false;

  if (!isVisible()) return;
  // A window that grew past the screen's edge moves back onto it.
  const QRect frame = frameGeometry();
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top()) move(x, y);
}

void MainWindow::_install_size_control() {
  TextSize::Hooks hooks;
  hooks.set_fonts = [this](int n) {
    _text_size = n;
    _fonts.set_size(n);
    _view->set_styles(TextStyles(_fonts));
    _search_field->setFont(_fonts.search);
    if (_completer) _completer->popup()->setFont(_fonts.search);
    if (_hover) _hover->set_fonts(_fonts.body, _fonts.japanese);
  };
  // Widths in characters and the embedded button follow the interface font.
  hooks.applied = [this](int n) {
    _view->set_button_font(QApplication::font());
    _fit_widths();
    _fit_window_later();
    _settings.set("font_size", n);
    _settings.save_conf();
  };
  _size = std::make_unique<TextSize>(
      _text_size, TextSize::Widgets{_engine_box, _size_label, _smaller_button, _bigger_button},
      std::move(hooks));
  _size->install_bindings();
}

void MainWindow::_make_export() {
  _export = std::make_unique<RawExport>([source = _source] { return source->last_json(); }, this);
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
  connect(_search_button, &QPushButton::clicked, this, &MainWindow::run_search);
  connect(_more_button, &QPushButton::clicked, this, &MainWindow::more_words);
  connect(_view, &ResultView::more_requested, this, &MainWindow::more_words);
  connect(_export_button, &QPushButton::clicked, this, &MainWindow::save_raw);
  connect(_search_field, &QLineEdit::returnPressed, this, &MainWindow::run_search);
  // The worker reads the box through this copy; widgets stay on this thread.
  connect(_examples_box, &QCheckBox::toggled, this, [flag = _show_examples](bool on) { flag->store(on); });
}

std::string MainWindow::selected_engine() const { return _options->selected_engine(); }

void MainWindow::prepare() { _options->prepare(*_translator); }

SearchWorker MainWindow::_worker() {
  ++_workers_started;
  return SearchWorker({_source, _translator, _state, _show_examples, _poster, _paths.error_log, _lead_rows()}, this);
}

SearchWorker::LeadRows MainWindow::_lead_rows() const {
  // A build given a service origin keeps its view as the service gives it.
  if (!_local) return {};
  return [kanji = _kanji](const std::string& word, Translator& translator) {
    // A one-kanji search made while the kanji data load waits for them on the worker.
    const auto dictionary = single_kanji(text::trim(word)) ? kanji->wait_ready() : kanji->dictionary();
    return kanji_card_rows(word, dictionary.get(), translator);
  };
}

void MainWindow::run_search() {
  if (_meanings->running()) return _meanings->after_turn([this] { run_search(); });
  const std::string typed = text::trim(_search_field->text().toStdString());
  const std::string word = searched_text(_search_field);
  if (word.empty() || _state->busy) return;
  if (const std::string failure = _source->unavailable(); !failure.empty()) {
    set_status(failure);
    return;
  }
  // First of all, so that nothing below can let a second action start.
  _state->busy = true;
  refresh_buttons();
  _history.record(word);
  _learner->searched(word);
  // Later: Return may reach here from inside the completer's own key handling.
  QMetaObject::invokeMethod(this, [this] { _refresh_completions(); }, Qt::QueuedConnection);
  prepare();
  SearchJob job{word, _keep_english_box->isChecked(), _examples_box->isChecked(), false, 0};
  _state->reset(word);
  _source->reset();
  _view->set_split_unfolded(false);
  refresh_buttons();
  _cut_note = word.size() < typed.size() ? status_text::cut(text::cp_length(word)) : "";
  set_status((_local && _local->loading() ? status_text::searching_while_preparing(word) : status_text::searching(word)) +
             _cut_note);
  _worker().start(std::move(job));
}

void MainWindow::more_words() {
  if (_meanings->running()) return _meanings->after_turn([this] { more_words(); });
  if (_state->busy || _state->done || _state->entries.empty()) return;
  _state->busy = true;
  refresh_buttons();
  prepare();
  SearchJob job{_state->word, _keep_english_box->isChecked(), _examples_box->isChecked(), true,
                _state->entries.size()};
  set_status(status_text::loading_more());
  _worker().start(std::move(job));
}

void MainWindow::more_or_search() {
  // A word typed in place of the current one is a new search, not more of the old one.
  const std::string typed = searched_text(_search_field);
  if (_search_field->hasFocus() && !typed.empty() && typed != _state->word) {
    run_search();
  } else {
    more_words();
  }
}

void MainWindow::refresh_buttons() {
  const SearchState& state = *_state;
  _search_button->setEnabled(!state.busy);
  const bool more_possible = !state.busy && !state.done && !state.entries.empty();
  _more_button->setEnabled(more_possible);
  if (QPushButton* embedded = _view->more_button()) embedded->setEnabled(more_possible);
  _count_label->setText(qs(status_text::count_label(state.entries.size(), state.done)));
}

void MainWindow::apply_size() {
  _size->set_size(_text_size);
  _size->apply_size();
}

void MainWindow::show_rows(const std::vector<DisplayRow>& rows, const std::string& notice,
                           std::optional<std::size_t> focus) {
  // ENAMDICT is credited beside EDICT on a page that shows names.
  const bool names = _local && std::any_of(_state->entries.begin(), _state->entries.end(), [](const DictionaryEntry& e) {
    const auto attribution = e.find("attribution");
    return attribution != e.end() && attribution->is_object() && attribution->value("jmnedict", false) == true;
  });
  _view->show_page({&rows, notice, focus, _state->done, _state->busy, _source->has_examples(), names});
  _last_rows = rows;
}

void MainWindow::set_status(const std::string& text) {
  _status_label->setText(qs(text));
  // A long error is cut off by the bar's buttons; hovering shows all of it, escaped so a
  // tooltip never reads it as rich text.
  const QString tip = qs(text);
  _status_label->setToolTip(Qt::mightBeRichText(tip) ? QStringLiteral("<p>") + tip.toHtmlEscaped() + QStringLiteral("</p>")
                                                     : tip);
}

void MainWindow::show_rendered(const std::vector<DisplayRow>& rows, std::optional<std::size_t> focus,
                               const std::string& status) {
  show_rows(rows, _state->notice, focus);
  set_status(status + _cut_note);
}

void MainWindow::show_again(bool keep_english) {
  // Runs outside the worker's failure handling: a failure here changes nothing.
  try {
    const auto lead = _lead_rows();
    auto rows = lead ? lead(_state->word, *_translator) : std::vector<DisplayRow>{};
    const auto found_rows = search_rows(*_state, *_translator, keep_english, _examples_box->isChecked());
    rows.insert(rows.end(), found_rows.begin(), found_rows.end());
    show_rows(rows, _state->notice, std::nullopt);
    set_status(status_text::no_more());
  } catch (...) {
  }
}

void MainWindow::finish_action() {
  _state->busy = false;
  refresh_buttons();
  // A card shown during the action has waited for the Translator.
  _hover->refresh(true);
  _tell_missing();
}

void MainWindow::_tell_missing() {
  // After the action's own status, not in its place: a count or a failure matters more.
  if (!_names_missing_told && _names) {
    if (const std::string missing = _names->missing(); !missing.empty()) {
      _names_missing_told = true;
      const std::string shown = _status_label->text().toStdString();
      set_status(shown.empty() ? missing : shown + "　" + missing);
    }
  }
  if (_missing_told || !_local) return;
  const auto dictionary = _local->dictionary();
  if (!dictionary || dictionary->missing().empty()) return;
  _missing_told = true;
  const std::string shown = _status_label->text().toStdString();
  set_status(shown.empty() ? dictionary->missing() : shown + "　" + dictionary->missing());
}

void MainWindow::_install_kanji_cards() {
  _meanings = std::make_unique<CardMeanings>(
      _translator, _poster,
      CardMeanings::Hooks{[this] { return !_state->busy; }, [this] { _options->hand_over(*_translator); },
                          [this] { _hover->refresh(); }});
  KanjiHover::Hooks hooks;
  hooks.lookup = [this](char32_t code) -> std::optional<Kanji> {
    const auto kanji = _kanji->dictionary();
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
    if (word != QLatin1String(ResultView::UNFOLD_LINK)) return search_word(word.toStdString());
    _view->set_split_unfolded(true);
    show_rows(_last_rows, _state->notice, std::nullopt);
  });

  _completer = new QCompleter(this);
  _completer->setModel(new QStringListModel(_completer));
  _completer->setCaseSensitivity(Qt::CaseInsensitive);
  // The list is made for what was typed: a headword found by its reading does not start with it.
  _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  connect(_search_field, &QLineEdit::textEdited, this, &MainWindow::_refresh_completions);
  // A new model hides the list; shown again once the key has gone all its way.
  connect(
      _search_field, &QLineEdit::textEdited, this,
      [this] {
        const QString typed = _search_field->text();
        if (text::trim(typed.toStdString()).empty()) return;
        _completer->setCompletionPrefix(typed);
        _completer->complete();
      },
      Qt::QueuedConnection);
  _completer->popup()->setFont(_fonts.search);
  _search_field->setCompleter(_completer);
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
    if (_completer->popup()->isVisible() && _search_field->text() != row) _search_field->setText(row);
  });
  // Queued: the completer is still busy with its list when it reports.
  connect(
      _completer, qOverload<const QString&>(&QCompleter::activated), this,
      [this](const QString& row) {
        _search_field->setText(row);
        run_search();
      },
      Qt::QueuedConnection);

  _find_bar = new FindBar(_view);
  _view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu* menu = view_menu(pos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(_view->viewport()->mapToGlobal(pos));
  });
  _install_reader_keys();
  qApp->installEventFilter(this);
}

void MainWindow::_refresh_completions(const QString& typed) {
  const QString prefix = qs(text::trim(typed.toStdString()));
  QStringList words;
  for (const std::string& word : _history.recent()) {
    if (qs(word).startsWith(prefix, Qt::CaseInsensitive)) words.append(qs(word));
  }
  // Only a dictionary already loaded: typing never waits for it.
  const auto dictionary = _local && !prefix.isEmpty() ? _local->dictionary() : nullptr;
  if (dictionary) {
    for (const std::string& word : dictionary->completions(prefix.toStdString())) {
      if (!words.contains(qs(word))) words.append(qs(word));
    }
  }
  // A new model, not a reset one: a reset leaves the completer mapping its
  // rows to the old words. The completer deletes the model it replaces.
  _completer->setModel(new QStringListModel(words, _completer));
}

void MainWindow::_install_reader_keys() {
  const auto bind = [this](const QKeySequence& keys, void (MainWindow::*slot)()) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, slot);
  };
  bind(QKeySequence(Qt::ALT | Qt::Key_Left), &MainWindow::go_back);
  bind(QKeySequence(Qt::Key_Back), &MainWindow::go_back);
  bind(QKeySequence(Qt::ALT | Qt::Key_Right), &MainWindow::go_forward);
  bind(QKeySequence(Qt::Key_Forward), &MainWindow::go_forward);
  bind(QKeySequence(Qt::CTRL | Qt::Key_L), &MainWindow::focus_search);
  bind(QKeySequence(Qt::Key_Escape), &MainWindow::escape);
  bind(QKeySequence(Qt::CTRL | Qt::Key_F), &MainWindow::open_find);
  bind(QKeySequence(Qt::CTRL | Qt::Key_Return), &MainWindow::more_or_search);
  bind(QKeySequence(Qt::CTRL | Qt::Key_Enter), &MainWindow::more_or_search);
  // Command+Q on macOS. Closing the window ends the program.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quit->setContext(Qt::ApplicationShortcut);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Return in the open completion list searches what the field shows, which is the row the
  // keys moved to, or what was typed. Taken here, before the field and the completer each
  // act on it in an order that differs with the way the key arrives.
  if (type == QEvent::KeyPress && _completer && _completer->popup()->isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // Closing the list reports what was typed as highlighted: the field keeps what it shows.
      const QString shown = _search_field->text();
      _completer->popup()->hide();
      _search_field->setText(shown);
      run_search();
      return true;
    }
  }
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton || button == Qt::ForwardButton) {
      button == Qt::BackButton ? go_back() : go_forward();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::search_word(const std::string& word) {
  const std::string trimmed = text::trim(word);
  if (_state->busy || trimmed.empty()) return;
  _search_field->setText(qs(trimmed));
  run_search();
}

void MainWindow::go_back() {
  if (_state->busy) return;
  if (const auto word = _history.back()) search_word(*word);
}

void MainWindow::go_forward() {
  if (_state->busy) return;
  if (const auto word = _history.forward()) search_word(*word);
}

void MainWindow::focus_search() {
  _search_field->setFocus(Qt::ShortcutFocusReason);
  _search_field->selectAll();
}

void MainWindow::open_find() {
  const QString selected = _view->textCursor().selectedText();
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) _find_bar->field()->setText(selected);
  _find_bar->open();
}

void MainWindow::escape() {
  if (_completer->popup()->isVisible()) {
    _completer->popup()->hide();
  } else if (_find_bar->isVisible()) {
    _find_bar->close_bar();
  } else {
    focus_search();
  }
}

std::string MainWindow::selected_word() const {
  QString selected = _view->textCursor().selectedText();
  for (const QChar separator : {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator),
                                QChar(QChar::ObjectReplacementCharacter), QChar('\t')}) {
    selected.replace(separator, QLatin1Char(' '));
  }
  selected.remove(QChar(0x2060));  // joins a split text's characters
  return text::trim(selected.toStdString());
}

QMenu* MainWindow::view_menu(const QPoint& pos) {
  QMenu* menu = _view->createStandardContextMenu();
  // Our own copy stands first; the toolkit's would be a second one.
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String("edit-copy")) menu->removeAction(action);
  }
  QAction* before = menu->actions().value(0);

  auto* copy = new QAction(QStringLiteral("コピー"), menu);
  copy->setEnabled(_view->textCursor().hasSelection());
  connect(copy, &QAction::triggered, _view, &QTextEdit::copy);

  auto* look_up = new QAction(QStringLiteral("選択した語を検索"), menu);
  look_up->setEnabled(!_state->busy && !selected_word().empty());
  connect(look_up, &QAction::triggered, this, [this] { search_word(selected_word()); });

  auto* anki_file = new QAction(QStringLiteral("Anki用TSVを保存…"), menu);
  anki_file->setEnabled(!_state->busy && !_last_rows.empty());
  connect(anki_file, &QAction::triggered, this, &MainWindow::save_anki);

  menu->insertActions(before, {copy, look_up, anki_file});
  if (before) menu->insertSeparator(before);

  // The entry under the pointer; the search's entries are the worker's while it runs.
  const auto row = row_of_block(_last_rows, static_cast<std::size_t>(_view->cursorForPosition(pos).blockNumber()));
  std::optional<KeptWord> word;
  if (row && !_state->busy) word = word_at(_last_rows, *row, _state->entries);
  _learner->add_actions(menu, before, word);
  return menu;
}

void MainWindow::_install_learner_tools() {
  LearnerTools::Hooks hooks;
  hooks.status = [this](const std::string& text) { set_status(text); };
  hooks.search = [this](const std::string& word) { search_word(word); };
  hooks.busy = [this] { return _state->busy; };
  hooks.keep_english = [this] { return _keep_english_box->isChecked(); };
  hooks.forget_history = [this] {
    _history = SearchHistory();
    _refresh_completions();
  };
  hooks.ask_path = [this](const QString& suggested, const QString& suffix) {
    const QString folder = qs(_paths.home);
    return _config.ask_save_path ? _config.ask_save_path(this, suggested, folder)
                                 : ask_save_file(this, suggested, suffix, folder);
  };
  _learner = new LearnerTools(_paths.home, _settings, _poster, _config.anki_timeout, std::move(hooks), this,
                              _config.writer_timing);
  _history.restore(_learner->start_history());
  _refresh_completions();
}

void MainWindow::save_anki() {
  if (_state->busy || _last_rows.empty()) return;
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

#include "app/options.h"

#include "app/key_store.h"
#include "app/settings.h"
#include "common/text.h"
#include "translation/translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <memory>

#include <optional>

namespace {

// Each key has one name, both in the credential store and in old settings files.
struct KeySlot {
  const char* name;
  QLineEdit* OptionWidgets::*field;
};

const KeySlot KEY_SLOTS[] = {
    {"google_key", &OptionWidgets::google_key},
    {"deepl_key", &OptionWidgets::deepl_key},
};

std::string trimmed_text(const QLineEdit* field) { return text::trim(field->text().toStdString()); }

}  // namespace

Options::Options(OptionWidgets widgets, SettingsRecord& settings, KeyStore& store,
                 std::function<void(QString)> set_status)
    : _widgets(widgets), _settings(settings), _store(store), _set_status(std::move(set_status)) {}

void Options::apply_startup_values() {
  _widgets.examples->setChecked(_settings.flag("show_examples", true));
  _widgets.keep_en->setChecked(_settings.flag("keep_en", false));
  _widgets.remember_keys->setChecked(_settings.flag("remember_keys", true));

  const std::string stored_engine = _settings.text("engine");
  _widgets.engine->clear();
  int selected = 0;
  for (std::size_t i = 0; i < ENGINES.size(); ++i) {
    _widgets.engine->addItem(QString::fromStdString(ENGINES[i].display_name),
                             QString::fromStdString(ENGINES[i].code));
    if (ENGINES[i].code == stored_engine) selected = static_cast<int>(i);
  }
  _widgets.engine->setCurrentIndex(selected);

  const bool remember = _widgets.remember_keys->isChecked();
  for (const KeySlot& slot : KEY_SLOTS) {
    const std::optional<std::string> in_store = _read(slot.name);
    const std::string from_file = _settings.text(slot.name);
    // Every save with remembering on writes both entries, empty ones included, so an
    // empty entry must not hide a key the user has since put into the settings file.
    const bool store_has_key = in_store && !text::trim(*in_store).empty();
    const bool file_has_key = !text::trim(from_file).empty();

    QLineEdit* field = _widgets.*slot.field;
    if (store_has_key) {
      field->setText(QString::fromStdString(*in_store));
    } else if (file_has_key) {
      field->setText(QString::fromStdString(from_file));
      if (remember) _write(slot.name, text::trim(from_file));
    } else {
      field->setText(QString::fromStdString(in_store.value_or(std::string())));
    }
  }
  // Whether or not they reached the store, keys never go back into the settings file.
  for (const KeySlot& slot : KEY_SLOTS) _settings.erase(slot.name);
  _note_store_state();
}

void Options::save_settings() {
  _settings.set("engine", selected_engine());
  _settings.set("keep_en", _widgets.keep_en->isChecked());
  _settings.set("remember_keys", _widgets.remember_keys->isChecked());
  _settings.set("show_examples", _widgets.examples->isChecked());

  // A failed write or delete leaves the store as it was; the fields still serve this run.
  if (_widgets.remember_keys->isChecked()) {
    for (const KeySlot& slot : KEY_SLOTS) _write(slot.name, trimmed_text(_widgets.*slot.field));
  } else {
    for (const KeySlot& slot : KEY_SLOTS) _remove(slot.name);
  }
  for (const KeySlot& slot : KEY_SLOTS) _settings.erase(slot.name);
  _note_store_state();
  _settings.save_conf();
}

void Options::prepare(Translator& translator) {
  save_settings();
  translator.deepl_key = trimmed_text(_widgets.deepl_key);
  translator.google_key = trimmed_text(_widgets.google_key);
  translator.engine = selected_engine();
}

std::string Options::selected_engine() const {
  const QString code = _widgets.engine->currentData().toString();
  return code.isEmpty() ? ENGINES.front().code : code.toStdString();
}

void Options::_note_store_state() {
  if (_available || _told_store_unavailable) return;
  _told_store_unavailable = true;
  if (_set_status) _set_status(QString::fromUtf8(STORE_UNAVAILABLE_TEXT));
}

bool Options::_wait(const std::function<void(std::function<void(int, std::string)>)>& op, int& outcome,
                    std::string& text) {
  if (!_available) return false;
  struct Shared {
    bool finished = false;
    int outcome = 0;
    std::string text;
    QEventLoop* loop = nullptr;
  };
  auto shared = std::make_shared<Shared>();
  QEventLoop loop;
  shared->loop = &loop;
  op([shared](int o, std::string t) {
    shared->finished = true;
    shared->outcome = o;
    shared->text = std::move(t);
    if (shared->loop) shared->loop->quit();
  });
  if (!shared->finished) {
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  shared->loop = nullptr;
  if (!shared->finished) {
    _available = false;
    return false;
  }
  outcome = shared->outcome;
  text = shared->text;
  if (outcome == static_cast<int>(KeyStore::Outcome::failed)) _available = false;
  return true;
}

std::optional<std::string> Options::_read(const std::string& account) {
  int outcome = 0;
  std::string text;
  if (!_wait([&](auto done) { _store.read(account, [done](const KeyStore::Answer& a) { done(static_cast<int>(a.outcome), a.text); }); }, outcome, text)) return std::nullopt;
  if (outcome == static_cast<int>(KeyStore::Outcome::done)) return text;
  return std::nullopt;
}

bool Options::_write(const std::string& account, const std::string& value) {
  int outcome = 0;
  std::string text;
  return _wait([&](auto done) { _store.write(account, value, [done](const KeyStore::Answer& a) { done(static_cast<int>(a.outcome), a.text); }); }, outcome, text) && outcome == 0;
}

bool Options::_remove(const std::string& account) {
  int outcome = 0;
  std::string text;
  return _wait([&](auto done) { _store.remove(account, [done](const KeyStore::Answer& a) { done(static_cast<int>(a.outcome), a.text); }); }, outcome, text) && outcome == 0;
}

#include "app/options.h"

#include "app/credential_store.h"
#include "app/settings.h"
#include "common/text.h"
#include "translation/translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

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

Options::Options(OptionWidgets widgets, SettingsRecord& settings, CredentialStore& store,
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
    const std::optional<std::string> in_store = _store.read(slot.name);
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
      if (remember) _store.write(slot.name, text::trim(from_file));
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
    for (const KeySlot& slot : KEY_SLOTS) _store.write(slot.name, trimmed_text(_widgets.*slot.field));
  } else {
    for (const KeySlot& slot : KEY_SLOTS) _store.remove(slot.name);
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
  if (_store.available() || _told_store_unavailable) return;
  _told_store_unavailable = true;
  if (_set_status) _set_status(QString::fromUtf8(STORE_UNAVAILABLE_TEXT));
}

#include "app/options.h"

#include "app/key_store.h"
#include "app/settings.h"
#include "common/text.h"
#include "translation/translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

std::string trimmed_text(const QLineEdit* field) { return text::trim(field->text().toStdString()); }

}  // namespace

Options::Options(OptionWidgets widgets, SettingsRecord& settings, KeyStore& store,
                 std::function<void(QString)> set_status)
    : _widgets(widgets), _settings(settings), _store(store), _set_status(std::move(set_status)) {
  // Each key has one name, both in the credential store and in old settings files.
  _slots[0].name = "google_key";
  _slots[0].field = _widgets.google_key;
  _slots[1].name = "deepl_key";
  _slots[1].field = _widgets.deepl_key;
}

Options::~Options() = default;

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
  for (Slot& slot : _slots) {
    // The settings file's key serves until the store answers; an entry the store holds wins.
    slot.field->setText(QString::fromStdString(_settings.text(slot.name)));
    slot.start_text = slot.field->text().toStdString();
    if (remember) {
      slot.in_file = _settings.contains(slot.name);
    } else {
      _settings.erase(slot.name);  // this run only
    }
    slot.reading = true;
    slot.asking = true;
    _store.read(slot.name, [this, &slot, alive = std::weak_ptr<char>(_alive)](const KeyStore::Answer& answer) {
      if (alive.lock()) _read_answered(slot, static_cast<int>(answer.outcome), answer.text);
    });
  }
}

void Options::save_settings() {
  _settings.set("engine", selected_engine());
  _settings.set("keep_en", _widgets.keep_en->isChecked());
  _settings.set("remember_keys", _widgets.remember_keys->isChecked());
  _settings.set("show_examples", _widgets.examples->isChecked());

  // The store is asked and the save goes on: the fields serve this action whatever it answers.
  const bool remember = _widgets.remember_keys->isChecked();
  for (Slot& slot : _slots) {
    if (remember) {
      _want(slot, {true, trimmed_text(slot.field)});
    } else {
      _settings.erase(slot.name);
      slot.in_file = false;
      _want(slot, {false, {}});
    }
  }
  _settings.save_conf();
}

void Options::prepare(Translator& translator) {
  save_settings();
  hand_over(translator);
}

void Options::hand_over(Translator& translator) const {
  translator.deepl_key = trimmed_text(_widgets.deepl_key);
  translator.google_key = trimmed_text(_widgets.google_key);
  translator.engine = selected_engine();
}

std::string Options::selected_engine() const {
  const QString code = _widgets.engine->currentData().toString();
  return code.isEmpty() ? ENGINES.front().code : code.toStdString();
}

bool Options::store_pending() const {
  for (const Slot& slot : _slots) {
    if (slot.asking || slot.wanted) return true;
  }
  return false;
}

void Options::_want(Slot& slot, Wish wish) {
  slot.wanted = std::move(wish);
  _ask(slot);
}

void Options::_ask(Slot& slot) {
  // One operation per account at a time, so the last wish is the one that stays.
  if (slot.asking || !slot.wanted) return;
  const Wish wish = *slot.wanted;
  slot.wanted.reset();
  slot.asking = true;
  auto done = [this, &slot, wish, alive = std::weak_ptr<char>(_alive)](const KeyStore::Answer& answer) {
    if (alive.lock()) _answered(slot, wish, static_cast<int>(answer.outcome));
  };
  if (wish.keep) {
    _store.write(slot.name, wish.text, std::move(done));
  } else {
    _store.remove(slot.name, std::move(done));
  }
}

void Options::_read_answered(Slot& slot, int outcome, const std::string& text) {
  slot.asking = false;
  slot.reading = false;
  const auto got = static_cast<KeyStore::Outcome>(outcome);
  if (got == KeyStore::Outcome::done) {
    // What the user typed meanwhile stays; an empty entry is an entry too.
    if (slot.field->text().toStdString() == slot.start_text) slot.field->setText(QString::fromStdString(text));
    // A save made before the answer wrote what stood in the field then, not a choice.
    if (slot.wanted && slot.wanted->keep && slot.wanted->text == text::trim(slot.start_text)) slot.wanted.reset();
    _take_out_of_file(slot);
  } else if (got == KeyStore::Outcome::not_found) {
    if (slot.in_file && !slot.wanted && _widgets.remember_keys->isChecked()) {
      slot.wanted = Wish{true, text::trim(_settings.text(slot.name))};
    }
  } else if (slot.in_file && _widgets.remember_keys->isChecked() && !text::trim(_settings.text(slot.name)).empty()) {
    // A key of the settings file that no store will take; with nothing to store there is nothing to tell.
    _note_failure();
  }
  _ask(slot);
}

void Options::_answered(Slot& slot, const Wish& wish, int outcome) {
  slot.asking = false;
  if (static_cast<KeyStore::Outcome>(outcome) == KeyStore::Outcome::done) {
    if (wish.keep) _take_out_of_file(slot);
  } else {
    // The next save asks again. Only a key that could not be kept is worth telling.
    if (wish.keep && !wish.text.empty()) _note_failure();
  }
  _ask(slot);
}

void Options::_take_out_of_file(Slot& slot) {
  if (!slot.in_file) return;
  slot.in_file = false;
  _settings.erase(slot.name);
  _settings.save_conf();
}

void Options::_note_failure() {
  if (_told_store_unavailable) return;
  _told_store_unavailable = true;
  if (_set_status) _set_status(QString::fromUtf8(STORE_UNAVAILABLE_TEXT));
}

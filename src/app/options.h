#pragma once

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KeyStore;
class QCheckBox;
class QComboBox;
class QLineEdit;
class SettingsRecord;
class Translator;

// The widgets of the options row and the keys row; the window owns them.
struct OptionWidgets {
  QCheckBox* examples = nullptr;
  QCheckBox* keep_en = nullptr;
  QComboBox* engine = nullptr;
  QCheckBox* remember_keys = nullptr;
  QLineEdit* google_key = nullptr;
  QLineEdit* deepl_key = nullptr;
};

// The translation options and the two API keys: start values, saving, and the
// hand-over to the Translator when an action starts. The key store is never waited
// for: its answers arrive later and are taken up then, and a key of an old settings
// file stays in that file until the store has confirmed that it holds it.
class Options {
 public:
  static constexpr const char* STORE_UNAVAILABLE_TEXT =
      "この環境ではAPIキーを保存できません（今回の実行中のみ使用します）";

  Options(OptionWidgets widgets, SettingsRecord& settings, KeyStore& store,
          std::function<void(QString)> set_status);
  ~Options();

  // Once, after the settings file is read and before it is first written.
  void apply_startup_values();
  void save_settings();
  // Saves, then gives the Translator the engine and the trimmed keys.
  void prepare(Translator& translator);
  // The engine and the trimmed keys alone, nothing saved.
  void hand_over(Translator& translator) const;

  // The code of the selected engine, or the first one's when nothing is selected.
  std::string selected_engine() const;

  // An operation of the key store has not answered yet, or waits to be asked.
  bool store_pending() const;

 private:
  // What the store should end up holding for one account.
  struct Wish {
    bool keep = true;  // write `text`; false: delete the entry
    std::string text;
  };
  // One account: at most one operation in the store's hands at a time, and the
  // latest wish waiting behind it.
  struct Slot {
    const char* name = nullptr;
    QLineEdit* field = nullptr;
    std::string start_text;  // what the field showed before the store answered
    bool reading = false;    // the start-up read has not answered
    bool asking = false;
    std::optional<Wish> wanted;
    bool in_file = false;  // the settings record still holds this key
  };

  void _want(Slot& slot, Wish wish);
  void _ask(Slot& slot);
  void _read_answered(Slot& slot, int outcome, const std::string& text);
  void _answered(Slot& slot, const Wish& wish, int outcome);
  void _take_out_of_file(Slot& slot);
  void _note_failure();

  OptionWidgets _widgets;
  SettingsRecord& _settings;
  KeyStore& _store;
  std::function<void(QString)> _set_status;
  std::array<Slot, 2> _slots;
  bool _told_store_unavailable = false;
  // Answers that arrive after the window is gone find nothing to change.
  std::shared_ptr<char> _alive = std::make_shared<char>();
};

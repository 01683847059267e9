#pragma once

#include <QString>

#include <functional>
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
// hand-over to the Translator when an action starts. Keys live in the credential
// store or, where there is none, only in the fields; never in the settings file.
class Options {
 public:
  static constexpr const char* STORE_UNAVAILABLE_TEXT =
      "この環境ではAPIキーを保存できません（今回の実行中のみ使用します）";

  Options(OptionWidgets widgets, SettingsRecord& settings, KeyStore& store,
          std::function<void(QString)> set_status);

  // Once, after the settings file is read and before it is first written.
  void apply_startup_values();
  void save_settings();
  // Saves, then gives the Translator the engine and the trimmed keys.
  void prepare(Translator& translator);

  // The code of the selected engine, or the first one's when nothing is selected.
  std::string selected_engine() const;

 private:
  void _note_store_state();
  std::optional<std::string> _read(const std::string& account);
  bool _write(const std::string& account, const std::string& text);
  bool _remove(const std::string& account);
  bool _wait(const std::function<void(std::function<void(int, std::string)>)>& op, int& outcome, std::string& text);

  OptionWidgets _widgets;
  SettingsRecord& _settings;
  KeyStore& _store;
  bool _available = true;
  std::function<void(QString)> _set_status;
  bool _told_store_unavailable = false;
};

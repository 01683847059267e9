// The settings file through its loader and the readers the window uses, then one save and
// a second load: the record read back equals the record written.
#include "app/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::scratch_path("settings.json");
  FUZZ_CHECK(fuzz::write_whole(path, std::string_view(reinterpret_cast<const char*>(data), size)));

  SettingsRecord record = SettingsRecord::load(path);
  FUZZ_CHECK(record.data().is_object());
  (void)record.font_size();
  for (const char* name : {"engine", "google_key", "deepl_key"}) (void)record.text(name);
  for (const char* name : {"keep_en", "show_examples", "remember_keys"}) (void)record.flag(name, true);
  if (const auto* size_value = record.find("font_size")) (void)read_font_size(*size_value);

  record.set("font_size", record.font_size());
  record.erase("google_key");
  record.save_conf();
  const SettingsRecord again = SettingsRecord::load(path);
  FUZZ_CHECK(again.data() == record.data());
  FUZZ_CHECK(again.font_size() == record.font_size());
  return 0;
}

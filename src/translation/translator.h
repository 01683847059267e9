#pragma once

#include "build_config.h"
#include "common/errors.h"
#include "translation/text_translator.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class SafeSession;

// A translation engine failed; the message is Japanese and shown to the user as is.
class TranslationError : public VelmoriError {
 public:
  explicit TranslationError(const std::string& message);
};

struct EngineChoice {
  std::string code;
  std::string display_name;
};

// The engines the user can pick, in drop-down order.
extern const std::vector<EngineChoice> ENGINES;

struct TranslatorConfig {
  // Empty: the cache file in the home folder, or none when there is no home folder.
  std::string cache_path;
  bool cache_file = true;  // false: the cache lives in memory only
  std::string free_origin = build_config::FREE_TRANSLATE_ORIGIN;
  std::string google_origin = build_config::GOOGLE_API_ORIGIN;
  std::string deepl_free_origin = build_config::DEEPL_FREE_ORIGIN;
  std::string deepl_origin = build_config::DEEPL_ORIGIN;
  std::function<void(double seconds)> pause;  // empty: really sleep
  double timeout_scale = 1.0;                 // tests shorten the 25 s / 40 s time-outs
};

// English to Ukrainian through the cache first, then the engines of the plan.
// One thread at a time.
class Translator : public TextTranslator {
 public:
  static constexpr const char* CACHE_FILE_NAME = ".velmori_uk_cache.json";

  explicit Translator(std::string deepl_key = "", std::string google_key = "",
                      std::string engine = "auto", TranslatorConfig config = {});
  ~Translator() override;
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  std::string deepl_key, google_key, engine;  // set by the window before each action (trimmed)
  std::string last_engine, warning;

  std::unordered_map<std::string, std::string> translate_many(
      const std::vector<std::string>& texts) override;

  // The English of a Ukrainian keyword, through the cache first, then the engines of the plan.
  // Kept in the cache apart from the glosses' Ukrainian: a keyword and a gloss never answer
  // each other. Throws TranslationError when no engine answers.
  std::string to_english(const std::string& ukrainian);
  // Offline: the English glosses whose cached Ukrainian is the keyword (or one of its
  // comma- or semicolon-separated parts), whole matches first, at most `limit`.
  std::vector<std::string> cached_english(const std::string& ukrainian, std::size_t limit = 5) const;

  // The cached Ukrainian of a text, or null.
  const std::string* cached_translation(const std::string& source) const { return _cached(source); }

  // Empty when the cache has no file.
  const std::string& cache_path() const { return _cache_path; }
  std::size_t cache_size() const { return _cache_order.size(); }

 private:
  using Adapter = std::vector<std::string> (Translator::*)(const std::vector<std::string>&);
  struct EngineRow {
    const char* code;
    Adapter adapter;
    std::size_t max_items;
    std::size_t max_chars;
  };
  static const EngineRow& _engine_row(const std::string& code);

  std::vector<std::string> _plan() const;
  void _load_cache();
  // Written only when something was added or the file is not the one last read or written as
  // this cache: a failed translation leaves the file alone.
  void _save_cache();
  std::string _cache_text() const;
  void _store(std::string source, std::string translation);
  const std::string* _cached(const std::string& source) const;

  // The adapters: a flattened batch in, its translations out in the same order.
  // Virtual so that tests can stand in for an engine.
  virtual std::vector<std::string> _google_free(const std::vector<std::string>& batch);
  virtual std::vector<std::string> _google_api(const std::vector<std::string>& batch);
  virtual std::vector<std::string> _deepl(const std::vector<std::string>& batch);
  std::string _free_one(const std::string& text);

  std::chrono::milliseconds _timeout(double seconds) const;
  void _pause(double seconds) const;
  // No part of a key may reach a message, whatever a server or the HTTP client puts in it.
  // Each engine's messages are searched for the key that engine sent, and only that.
  static std::string _redact(const std::string& message, const std::string& key);
  const std::string& _key_of(const std::string& code) const;

  // Ukrainian to English while to_english asks an engine.
  bool _reverse = false;
  const char* _source_lang() const { return _reverse ? "uk" : "en"; }
  const char* _target_lang() const { return _reverse ? "en" : "uk"; }

  TranslatorConfig _config;
  std::string _cache_path;
  std::unique_ptr<SafeSession> _session;
  std::unordered_map<std::string, std::string> _cache;
  std::vector<const std::pair<const std::string, std::string>*> _cache_order;
  bool _unsaved = false;  // an entry added or changed since the file last held the cache
  // The file (device, inode, size, modification time) as it was when it held exactly what
  // `_cache_text()` gives; empty when it did not.
  std::optional<std::array<std::int64_t, 5>> _written;
};

// Cuts items into batches of at most max_items items and max_chars code points;
// an item longer than max_chars makes a batch of its own.
std::vector<std::vector<std::string>> chunks(const std::vector<std::string>& items,
                                             std::size_t max_items, std::size_t max_chars);

// Every run of white space that holds a line feed becomes one space.
std::string flatten_lines(const std::string& text);

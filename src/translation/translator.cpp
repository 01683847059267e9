/*
 * Translates texts through a keyless endpoint or two keyed engines and remembers the results in a
 * cache kept as a JSON file. A call looks in the cache first, then walks the engines of _plan in
 * order, sending the missing texts in batches and storing each answer under its original text. A
 * TranslationError moves on to the next engine; other errors leave the call. The constructor loads
 * the file, and _save_cache writes it again when the cache or the file has changed. The adapters
 * share the _reverse flag, which to_english sets for the time of its requests.
 */
#include "translation/translator.h"

#include "common/json_util.h"
#include "common/platform.h"
#include "common/text.h"
#include "dictionary/safe_session.h"
#include "translation/engine_answers.h"
#include "translation/hide_secret.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include <sys/stat.h>

namespace {

constexpr double FREE_TIMEOUT = 25.0;
// In code points. A batch of several texts holds at most 2500 of them plus 24 line feeds, so only
// a single long text reaches this cut.
constexpr std::size_t FREE_MAX_TEXT = 3000;
// Seconds between requests when _google_free has to ask for texts one by one.
constexpr double FREE_PAUSE = 0.3;

// Reads the members of a top-level object whose values are strings; anything nested
// below them is skipped. Any other top-level value leaves the result empty.
class CacheReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // In file order, with repeated names kept; _store settles those later.
  std::vector<std::pair<std::string, std::string>> members;
  bool top_is_object = false;

  // In this interface a handler that returns false stops the parse.
  bool null() override { return value_seen(); }
  bool boolean(bool) override { return value_seen(); }
  bool number_integer(number_integer_t) override { return value_seen(); }
  bool number_unsigned(number_unsigned_t) override { return value_seen(); }
  bool number_float(number_float_t, const string_t&) override { return value_seen(); }
  bool binary(binary_t&) override { return value_seen(); }
  bool string(string_t& val) override {
    // Depth 1 can only be the top object, since an array at the top stops the parse. Strings
    // further down belong to nested values and are dropped.
    if (_depth == 1) members.emplace_back(std::move(_key), std::move(val));
    return _depth > 0;
  }
  bool start_object(std::size_t) override {
    if (_depth == 0) top_is_object = true;
    ++_depth;
    return top_is_object;
  }
  bool end_object() override {
    --_depth;
    return true;
  }
  // An array at the top brings the depth to 1 and stops the parse; one inside the object makes it
  // at least 2 and is walked through.
  bool start_array(std::size_t) override {
    ++_depth;
    return _depth > 1;
  }
  bool end_array() override {
    --_depth;
    return true;
  }
  bool key(string_t& val) override {
    if (_depth == 1) _key = std::move(val);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A scalar at the top is not an object: stop reading.
  bool value_seen() const { return _depth > 0; }

  int _depth = 0;
  std::string _key;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One JSON string at `pos` (its opening quote). Gives up on \\u escapes, control characters
// and invalid UTF-8, which are left to the general parser.
bool read_plain_string(std::string_view data, std::size_t& pos, std::string& out) {
  // The bytes that end a plain run: quote, backslash, control characters.
  static const auto STOP = [] {
    // Indexed by the byte as unsigned, so bytes from 0x80 up count as plain and are judged by the
    // UTF-8 check at the end.
    std::array<bool, 256> stop{};
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    stop['"'] = stop['\\'] = true;
    return stop;
  }();
  if (pos >= data.size() || data[pos] != '"') return false;
  // `run` marks the start of the bytes not yet copied. For a\tb the loop appends "a", then a tab
  // for the escape, then restarts the run at "b".
  std::size_t run = ++pos;
  while (true) {
    while (pos < data.size() && !STOP[static_cast<unsigned char>(data[pos])]) ++pos;
    if (pos >= data.size() || static_cast<unsigned char>(data[pos]) < 0x20) return false;
    out.append(data, run, pos - run);
    if (data[pos] == '"') break;
    if (++pos >= data.size()) return false;
    switch (data[pos]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: return false;
    }
    run = ++pos;
  }
  ++pos;
  // One check of the finished string is enough, since the escapes add only ASCII.
  return text::is_valid_utf8(out);
}

// The cache as it is written: one object of string members. Reads it without the general
// parser, which spends most of a large cache's loading time on single characters. False on
// anything else, which the general parser then reads or refuses.
bool read_flat_object(std::string_view data, std::vector<std::pair<std::string, std::string>>& members) {
  std::size_t pos = 0;
  auto skip_space = [&] {
    while (pos < data.size() && is_json_space(data[pos])) ++pos;
  };
  skip_space();
  if (pos >= data.size() || data[pos++] != '{') return false;
  skip_space();
  // The empty object is handled apart because the loop demands a member after '{' and after each
  // comma, which also refuses a trailing comma.
  if (pos < data.size() && data[pos] == '}') {
    ++pos;
  } else {
    while (true) {
      std::pair<std::string, std::string> member;
      if (!read_plain_string(data, pos, member.first)) return false;
      skip_space();
      if (pos >= data.size() || data[pos++] != ':') return false;
      skip_space();
      if (!read_plain_string(data, pos, member.second)) return false;
      members.push_back(std::move(member));
      skip_space();
      if (pos >= data.size()) return false;
      const char next = data[pos++];
      if (next == '}') break;
      if (next != ',') return false;
      skip_space();
    }
  }
  skip_space();
  // Anything but space after the closing brace makes this a refusal, too.
  return pos == data.size();
}

constexpr std::string_view TEMP_MARK = ".tmp.";

std::string temp_path_for(const std::string& path) {
  // Two instances saving at once each write their own temporary file.
  static std::atomic<unsigned> counter{0};
  // Process 4321 gets names ending in ".tmp.4321.0", then ".tmp.4321.1". temp_file_writer takes
  // this form apart again, so the two must change together.
  return path + std::string(TEMP_MARK) + std::to_string(platform::current_pid()) + "." +
         std::to_string(counter.fetch_add(1));
}

// A number as temp_path_for writes one: digits, no sign, no leading zero.
std::optional<long long> plain_number(std::string_view digits) {
  // Eighteen digits fit in a long long, so the loop below cannot overflow.
  if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The writer's process number in the name of a temporary file of `cache_name`, or nothing
// when the name is not one that temp_path_for makes.
std::optional<long long> temp_file_writer(std::string_view name, std::string_view cache_name) {
  if (!name.starts_with(cache_name) || !name.substr(cache_name.size()).starts_with(TEMP_MARK))
    return std::nullopt;
  // For "4321.0" the dot splits off writer 4321 and counter 0. "4321.0.bak" is refused, because
  // "0.bak" is not a plain number.
  const std::string_view rest = name.substr(cache_name.size() + TEMP_MARK.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || !plain_number(rest.substr(dot + 1))) return std::nullopt;
  return plain_number(rest.substr(0, dot));
}

// A save cut short by the end of its process leaves its temporary file behind, and no later
// save has its name. Those of processes that still run may be in the middle of their save.
void remove_ended_writers_files(const std::string& cache_path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path cache(cache_path);
  const std::string cache_name = cache.filename().string();
  fs::path dir = cache.parent_path();
  // A bare file name has an empty parent path, which cannot be opened as a directory.
  if (dir.empty()) dir = ".";
  // The error_code forms do not throw on a file system error: a directory that cannot be read just
  // ends the loop.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto writer = temp_file_writer(name, cache_name);
    if (!writer || *writer <= 0 || platform::process_running(*writer)) continue;
    std::error_code ignored;
    // symlink_status does not follow links, so a link that happens to have such a name is left
    // alone.
    if (fs::is_regular_file(it->symlink_status(ignored))) fs::remove(it->path(), ignored);
  }
}

}  // namespace

TranslationError::TranslationError(const std::string& message)
    : VelmoriError("TranslationError", message) {}

const std::vector<EngineChoice> ENGINES = {
    {"auto", "自動（キーがあればAPIを使用）"},
    {"free", "Google翻訳（無料・キー不要）"},
    {"google", "Google Cloud Translation API"},
    {"deepl", "DeepL API"},
};

// Gives the adapter and the batch limits for a code that _plan produced: most texts, then most
// code points. "auto" has no row, since _plan resolves it to real engines first.
const Translator::EngineRow& Translator::_engine_row(const std::string& code) {
  static const EngineRow TABLE[] = {
      {"google", &Translator::_google_api, 100, 20000},
      {"deepl", &Translator::_deepl, 40, 20000},
      {"free", &Translator::_google_free, 25, 2500},
  };
  for (const EngineRow& row : TABLE)
    if (code == row.code) return row;
  throw std::logic_error("no engine " + code);
}

// The keys are trimmed, so one made only of spaces counts as not entered in _plan.
Translator::Translator(std::string deepl_key_, std::string google_key_, std::string engine_,
                       TranslatorConfig config)
    : deepl_key(text::trim(deepl_key_)),
      google_key(text::trim(google_key_)),
      engine(std::move(engine_)),
      _config(std::move(config)),
      _cache_path(_config.cache_path.empty() ? platform::home_path(CACHE_FILE_NAME)
                                             : _config.cache_path),
      _session(std::make_unique<SafeSession>(Fields{{"User-Agent", UA}})) {
  // An empty path switches the file off for good: nothing is loaded here, and _save_cache returns
  // at once.
  if (!_config.cache_file) _cache_path.clear();
  if (_cache_path.empty()) return;
  remove_ended_writers_files(_cache_path);
  _load_cache();
}

Translator::~Translator() = default;

// Lists the engines to try, in order. "google" and "deepl" stand alone and throw without their
// key. "free" falls back on the engines that have keys; any other value, "auto" included, puts
// those first and the keyless one last.
std::vector<std::string> Translator::_plan() const {
  const bool g = !google_key.empty();
  const bool d = !deepl_key.empty();
  if (engine == "google") {
    if (!g) throw TranslationError("Google APIキーが入力されていません。");
    return {"google"};
  }
  if (engine == "deepl") {
    if (!d) throw TranslationError("DeepL APIキーが入力されていません。");
    return {"deepl"};
  }
  std::vector<std::string> plan;
  if (engine == "free") {
    plan.push_back("free");
    if (g) plan.push_back("google");
    if (d) plan.push_back("deepl");
    return plan;
  }
  if (g) plan.push_back("google");
  if (d) plan.push_back("deepl");
  plan.push_back("free");
  return plan;
}

// Looks up each text, sends the missing ones through the planned engines, then builds the answer
// from the cache. A TranslationError does not leave this method: its text goes into `warning`, and
// what stayed untranslated maps to itself.
std::unordered_map<std::string, std::string> Translator::translate_many(
    const std::vector<std::string>& texts) {
  warning.clear();

  // What the cache held at the start; its entries stay where they are while it grows.
  std::vector<const std::string*> hits(texts.size(), nullptr);
  std::vector<std::string> work;
  {
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string& t = texts[i];
      if (t.empty()) continue;
      hits[i] = _cached(t);
      // A repeated text is sent once. Its copies have no hit here and find the result in the cache
      // at the end.
      if (!hits[i] && seen.insert(t).second) work.push_back(t);
    }
  }

  if (work.empty()) {
    last_engine = "cache";
  } else {
    std::vector<std::string> errors;
    std::vector<std::string> plan;
    try {
      plan = _plan();
    } catch (const TranslationError& e) {
      // The plan stays empty, so the loop is skipped and this message becomes the warning.
      errors.push_back(e.what());
    }
    for (const std::string& code : plan) {
      const EngineRow& row = _engine_row(code);
      try {
        for (const std::vector<std::string>& batch : chunks(work, row.max_items, row.max_chars)) {
          std::vector<std::string> flat;
          flat.reserve(batch.size());
          for (const std::string& t : batch) flat.push_back(flatten_lines(t));
          const std::vector<std::string> results = (this->*row.adapter)(flat);
          // A surplus is ignored; texts left without a result stay untranslated.
          const std::size_t n = std::min(batch.size(), results.size());
          // The engine saw the flattened text, but the result is stored under the original, which
          // is what later lookups ask for.
          for (std::size_t i = 0; i < n; ++i) _store(batch[i], results[i]);
        }
        last_engine = code;
        // Once an engine has got through the work, the failures of those before it are no longer
        // worth a warning.
        errors.clear();
        break;
      } catch (const TranslationError& e) {
        errors.push_back(e.what());
        // Batches finished before the failure are already stored, so the next engine gets only the
        // rest. With 60 short texts, DeepL takes 40 and then 20; if the second request fails, 20
        // are left.
        std::erase_if(work, [this](const std::string& t) { return _cached(t) != nullptr; });
      } catch (const VelmoriError& e) {
        // Passes out to the worker's log: a body that echoed a key must not take it along.
        std::string message = _redact(e.what(), _key_of(code));
        // The copy keeps the error's kind. When there was nothing to hide, the original exception
        // goes on unchanged.
        if (message != e.what()) throw VelmoriError(e.kind(), message);
        throw;
      }
    }
    // Also reached when every engine failed, so that batches which did succeed are kept.
    _save_cache();
    if (!errors.empty()) warning = text::join(errors, " / ");
  }

  std::unordered_map<std::string, std::string> out;
  out.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    // Texts missing at the start are looked up again, now that the engines have stored their
    // results.
    const std::string* hit = hits[i] ? hits[i] : _cached(t);
    out.try_emplace(t, hit ? *hit : t);
  }
  return out;
}

namespace {

// Where a Ukrainian keyword's English is kept in the cache: no gloss starts with a control
// character.
const std::string REVERSE_KEY = "\x01uk-en\x01";

// A Ukrainian text as keywords compare: lower case, single spaces, no stress marks.
std::string comparable(std::string_view text) {
  std::string out = text::to_lower(text);
  for (std::size_t at; (at = out.find("\xCC\x81")) != std::string::npos;) out.erase(at, 2);  // U+0301
  return out;
}

}  // namespace

// Translates one keyword into English, from the cache or the first engine that gives a usable
// answer. With no such engine it throws the joined messages, where translate_many would only set
// `warning`.
std::string Translator::to_english(const std::string& ukrainian) {
  warning.clear();
  const std::string key = REVERSE_KEY + ukrainian;
  if (const std::string* hit = _cached(key)) {
    last_engine = "cache";
    return *hit;
  }
  std::vector<std::string> errors;
  std::vector<std::string> plan;
  try {
    plan = _plan();
  } catch (const TranslationError& e) {
    errors.push_back(e.what());
  }
  // The destructor clears the flag on every way out, exceptions included. If it stayed on, _deepl
  // would send the next translate_many from Ukrainian to English.
  struct Reverse {
    bool& on;
    explicit Reverse(bool& flag) : on(flag) { on = true; }
    ~Reverse() { on = false; }
  } reverse(_reverse);
  for (const std::string& code : plan) {
    try {
      const std::vector<std::string> results = (this->*_engine_row(code).adapter)({flatten_lines(ukrainian)});
      // Caught by the handler just below, so a blank answer counts as a failure and the next
      // engine is tried.
      if (results.empty() || text::trim(results.front()).empty()) throw TranslationError("empty answer");
      const std::string english = text::trim(results.front());
      _store(key, english);
      _save_cache();
      last_engine = code;
      return english;
    } catch (const TranslationError& e) {
      errors.push_back(e.what());
    } catch (const VelmoriError& e) {
      std::string message = _redact(e.what(), _key_of(code));
      if (message != e.what()) throw VelmoriError(e.kind(), message);
      throw;
    }
  }
  throw TranslationError(text::join(errors, " / "));
}

// Searches the cache backwards, from translation to source, without any request. With "hound"
// stored as "собака, пес", the keyword "пес" finds "hound" as a partial match, and one stored as
// just "пес" comes before it.
std::vector<std::string> Translator::cached_english(const std::string& ukrainian, std::size_t limit) const {
  const std::string wanted = comparable(text::trim(ukrainian));
  std::vector<std::string> whole;
  std::vector<std::string> parts;
  if (wanted.empty()) return whole;
  for (const auto* entry : _cache_order) {
    // These entries run the other way: their value is English.
    if (entry->first.starts_with(REVERSE_KEY)) continue;
    const std::string value = comparable(entry->second);
    if (value == wanted) {
      whole.push_back(entry->first);
    } else if (value.find(wanted) != std::string::npos) {
      std::size_t pos = 0;
      // Walks the pieces between commas and semicolons. The last piece ends at value.size(), which
      // moves `pos` one past it and ends the loop. A keyword that itself holds such a mark can
      // match only a whole value.
      while (pos <= value.size()) {
        const std::size_t end = std::min(value.find_first_of(",;", pos), value.size());
        if (text::trim(std::string_view(value).substr(pos, end - pos)) == wanted) {
          parts.push_back(entry->first);
          break;
        }
        pos = end + 1;
      }
    }
  }
  // Shorter glosses are the plainer words ("dog" before "dog (Canis familiaris)").
  auto shorter = [](const std::string& a, const std::string& b) { return a.size() < b.size(); };
  // The sort is stable, so glosses of equal length keep the order of the cache.
  std::stable_sort(whole.begin(), whole.end(), shorter);
  std::stable_sort(parts.begin(), parts.end(), shorter);
  whole.insert(whole.end(), parts.begin(), parts.end());
  if (whole.size() > limit) whole.resize(limit);
  return whole;
}

const std::string* Translator::_cached(const std::string& source) const {
  auto it = _cache.find(source);
  return it == _cache.end() ? nullptr : &it->second;
}

// try_emplace leaves its arguments unmoved when the key exists, so `translation` can still be
// compared below. A changed entry keeps its place in _cache_order, and storing the same value
// again does not mark the cache unsaved.
void Translator::_store(std::string source, std::string translation) {
  auto [it, inserted] = _cache.try_emplace(std::move(source), std::move(translation));
  if (inserted) {
    _cache_order.push_back(&*it);
    _unsaved = true;
  } else if (it->second != translation) {
    it->second = std::move(translation);
    _unsaved = true;
  }
}

namespace {

// What tells one state of a file from another without reading it; empty for no regular file.
std::optional<std::array<std::int64_t, 5>> file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Device, inode, size and modification time to the nanosecond: a difference in one of them
  // counts as another state.
  return std::array<std::int64_t, 5>{static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
                                     static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

void Translator::_load_cache() {
  std::string data;
  // Taken before the read and compared after it. If the file was replaced in between, the stamps
  // differ, _written stays empty and the next save writes.
  const auto before = file_stamp(_cache_path);
  if (!platform::read_file(_cache_path, data)) return;
  CacheReader reader;
  bool ok = read_flat_object(data, reader.members);
  if (ok) {
    reader.top_is_object = true;
  } else {
    // The quick reader may have added members before it gave up; the general parser starts from
    // the beginning and would add them twice.
    reader.members.clear();
    try {
      ok = nlohmann::json::sax_parse(data, &reader);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // A file that cannot be used leaves the cache empty and is no error.
  if (!ok || !reader.top_is_object) return;
  _cache.reserve(reader.members.size());
  _cache_order.reserve(reader.members.size());
  // For a name that occurs twice, the last value wins at the place of the first.
  for (auto& [source, translation] : reader.members) _store(std::move(source), std::move(translation));
  // _store raised the flag for entries that came from the file itself.
  _unsaved = false;
  // A file in another form (lines, spaces, a member twice) is written once in ours.
  if (before && before == file_stamp(_cache_path) && data == _cache_text()) _written = before;
}

// Writes one line such as {"a": "b", "c": "d"} in the order of first storing. _load_cache compares
// this text with the file byte by byte, so a change of separators causes one rewrite of existing
// files.
std::string Translator::_cache_text() const {
  std::size_t size = 2;
  // The 8 covers four quotes, the ": " and the ", " of a member; the 2 above is the braces. The
  // extra sixteenth leaves room for escapes.
  for (const auto* entry : _cache_order) size += entry->first.size() + entry->second.size() + 8;
  std::string out;
  out.reserve(size + size / 16);
  out += '{';
  bool first = true;
  for (const auto* entry : _cache_order) {
    if (!first) out += ", ";
    first = false;
    jsonutil::dump_string(entry->first, out);
    out += ": ";
    jsonutil::dump_string(entry->second, out);
  }
  out += '}';
  return out;
}

void Translator::_save_cache() {
  if (_cache_path.empty()) return;
  // Even with nothing new, the file is written again when it has vanished or no longer has the
  // stamp this object last noted.
  if (!_unsaved && _written && _written == file_stamp(_cache_path)) return;
  try {
    const std::string out = _cache_text();
    const std::string temp = temp_path_for(_cache_path);
    if (!platform::write_file_atomic(_cache_path, temp, out)) {
      // _unsaved stays set after a failed write, so the next save tries again.
      std::remove(temp.c_str());
      return;
    }
    _unsaved = false;
    _written = file_stamp(_cache_path);
  } catch (const std::exception&) {
    // A cache that cannot be written only costs translating again later.
  }
}

// Sends one text, which may be a whole batch joined by line feeds, to the keyless endpoint.
// Connection failures and bad statuses become TranslationErrors, so the caller can turn to another
// engine.
std::string Translator::_free_one(const std::string& text) {
  const Fields query = {
      {"client", "gtx"}, {"sl", _source_lang()}, {"tl", _target_lang()}, {"dt", "t"},
      {"q", text::cp_cut(text, FREE_MAX_TEXT)},
  };
  HttpResponse response;
  try {
    response = _session->get(_config.free_origin + "/translate_a/single", query, {},
                             _timeout(FREE_TIMEOUT));
  } catch (const HttpError& e) {
    // The keyless endpoint is sent no key: its messages have none to hide.
    throw TranslationError(std::string("Google翻訳に接続できません: ") + e.what());
  }
  if (response.status == 429 || response.status == 403)
    throw TranslationError(
        "無料のGoogle翻訳が回数制限に達しました。Google APIキーかDeepL APIキーを入力してください。");
  if (response.status != 200)
    throw TranslationError("Google翻訳エラー " + std::to_string(response.status));

  return free_answer(response);
}

// Sends the batch as one text with a line per item and splits the answer at the line feeds. This
// needs items without line feeds of their own, which flatten_lines sees to. Three texts must come
// back as three lines; with two, nothing tells which belong together.
std::vector<std::string> Translator::_google_free(const std::vector<std::string>& batch) {
  const std::string joined = _free_one(text::join(batch, "\n"));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = joined.find('\n', start);
    // After the last line feed `nl` is npos, and substr cuts the huge count down to the rest of
    // the text.
    lines.push_back(text::trim(std::string_view(joined).substr(start, nl - start)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (lines.size() == batch.size()) return lines;

  // The engine merged or split lines: ask for each text by itself.
  std::vector<std::string> results;
  results.reserve(batch.size());
  for (const std::string& t : batch) {
    results.push_back(_free_one(t));
    _pause(FREE_PAUSE);
  }
  return results;
}

std::chrono::milliseconds Translator::_timeout(double seconds) const {
  // Zero would mean no time-out at all to the HTTP client.
  const double ms = std::max(1.0, std::round(seconds * 1000.0 * _config.timeout_scale));
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

void Translator::_pause(double seconds) const {
  // A pause function from the configuration takes the place of the real sleep.
  if (_config.pause) {
    _config.pause(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string Translator::_redact(const std::string& message, const std::string& key) {
  return hide_secret(message, key);
}

// The static empty string lets the result be a reference for the keyless engine as well.
// hide_secret leaves a message unchanged for so short a key.
const std::string& Translator::_key_of(const std::string& code) const {
  static const std::string none;
  if (code == "google") return google_key;
  if (code == "deepl") return deepl_key;
  return none;
}

// Packs the items in order, starting a new batch when the next one would break a limit. With
// max_chars 10, lengths 4, 5 and 3 give one batch of 9 and one of 3.
std::vector<std::vector<std::string>> chunks(const std::vector<std::string>& items,
                                             std::size_t max_items, std::size_t max_chars) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> current;
  std::size_t total = 0;
  for (const std::string& item : items) {
    const std::size_t length = text::cp_length(item);
    // An item longer than max_chars is not split: it gets a batch of its own, and the check for
    // empty keeps a batch without items from being sent before it.
    if (!current.empty() && (current.size() >= max_items || total + length > max_chars)) {
      out.push_back(std::move(current));
      // A moved-from vector has no promised content, so it is cleared before it is filled again.
      current.clear();
      total = 0;
    }
    current.push_back(item);
    total += length;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Replaces each run of white space that holds a line feed with one space, and copies other runs
// byte for byte: "a \n b" becomes "a b", while two spaces in a row stay two.
std::string flatten_lines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = text::next_code_point(text, pos);
    if (!text::is_space(cp)) {
      out.append(text, start, pos - start);
      continue;
    }
    bool has_line_feed = cp == U'\n';
    // `end` moves only past code points known to be space, so the one that stops the loop is read
    // again as ordinary text.
    std::size_t end = pos;
    while (end < text.size()) {
      std::size_t next = end;
      char32_t c = text::next_code_point(text, next);
      if (!text::is_space(c)) break;
      has_line_feed = has_line_feed || c == U'\n';
      end = next;
    }
    if (has_line_feed)
      out += ' ';
    else
      out.append(text, start, end - start);
    pos = end;
  }
  return out;
}

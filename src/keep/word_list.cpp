/*
 * Keeps a word list in two places: _words, which the view shows, and a JSON file. add(), remove()
 * and fill_in() change _words at once and queue the same change; flush() later replays the queue
 * on the file's current contents and returns the resulting words in the form that show_written()
 * takes. _mutex guards the queue and the notice but not _words, so the methods that use _words
 * belong on one thread, while flush() leaves _words alone. Both sides put the newest word first
 * and identify a word by headword and reading together.
 */
#include "keep/word_list.h"

#include "common/json_util.h"
#include "common/text.h"
#include "keep/kept_file.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

const char* const GLOSS_SEPARATOR = "; ";

// A missing list is accepted and later read as empty; one that is present must hold strings only.
bool string_list(const Json& item, const char* name) {
  if (!item.contains(name)) return true;
  const Json& list = item[name];
  if (!list.is_array()) return false;
  for (const Json& gloss : list) {
    if (!gloss.is_string()) return false;
  }
  return true;
}

bool optional_string(const Json& item, const char* name) { return !item.contains(name) || item[name].is_string(); }

// Must pass before strings(), member() or kept_word() touch an item: their get calls throw on a
// value of another type.
bool valid_item(const Json& item) {
  return item.is_object() && item.contains("headword") && item["headword"].is_string() &&
         optional_string(item, "reading") && optional_string(item, "added") && string_list(item, "uk") &&
         string_list(item, "en") && (!item.contains("waiting") || item["waiting"].is_boolean());
}

std::vector<std::string> strings(const Json& item, const char* name) {
  std::vector<std::string> out;
  if (item.contains(name)) {
    for (const Json& s : item[name]) out.push_back(s.get<std::string>());
  }
  return out;
}

std::string member(const Json& item, const char* name) {
  return item.contains(name) ? item[name].get<std::string>() : std::string();
}

// An item without a reading matches an empty reading, since member() gives an empty string for
// both.
bool same_word(const Json& item, const std::string& headword, const std::string& reading) {
  return member(item, "headword") == headword && member(item, "reading") == reading;
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Tabs and line breaks become spaces, so a field stays one field.
std::string one_line(const std::string& text) {
  static const std::string BREAKS[] = {"\t", "\r", "\n", "\u0085", "\u2028", "\u2029"};
  std::string out = text;
  for (const std::string& brk : BREAKS) {
    // Each break is replaced by itself, so "a\r\nb" becomes "a", two spaces, "b".
    for (auto at = out.find(brk); at != std::string::npos; at = out.find(brk, at + 1)) out.replace(at, brk.size(), " ");
  }
  return out;
}

// Every field is quoted, so commas and line breaks may stay inside it. A quote is doubled: say
// "hi" becomes "say ""hi""".
std::string csv_field(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The Ukrainian glosses there are: a sense not translated yet leaves no empty gloss.
std::string ukrainian(const KeptWord& word) {
  std::vector<std::string> glosses;
  for (const std::string& gloss : word.uk)
    if (!text::trim(gloss).empty()) glosses.push_back(gloss);
  return text::join(glosses, GLOSS_SEPARATOR);
}

}  // namespace

WordList::WordList(std::string path, std::function<std::string()> today)
    : _path(std::move(path)), _today(std::move(today)) {}

std::string WordList::local_date() { return keep::local_time("%Y-%m-%d"); }

// Returns the file's items, an empty array when there is no file or a bad one was moved away, or a
// discarded value when the file is bad but may not be moved.
Json WordList::_read(bool may_set_aside) {
  const keep::FileText file = keep::read_kept(_path, MAX_BYTES);
  if (!file.exists) return Json::array();
  if (file.readable) {
    Json parsed = jsonutil::parse_or_discarded(file.text);
    if (parsed.is_object() && parsed.contains("words") && parsed["words"].is_array() &&
        parsed["words"].size() <= MAX_WORDS) {
      Json& items = parsed["words"];
      bool good = true;
      // A single invalid item rejects the whole file, so a later write cannot silently drop that
      // item.
      for (const Json& item : items) good = good && valid_item(item);
      if (good) return std::move(items);
    }
  }
  // Without the lock another program may be at work on the file, so it stays where it is and the
  // caller keeps what it had.
  if (!may_set_aside) return Json(Json::value_t::discarded);
  const std::string aside = keep::set_aside(_path);
  // The caller must not hold _mutex here; load() and flush() both take it only before or after
  // this call.
  std::lock_guard lock(_mutex);
  _notice = aside.empty() ? "単語帳のファイルが読めないため、空の単語帳で始めました。"
                          : "単語帳のファイルが壊れていたため " + file_name(aside) + " として残し、空の単語帳で始めました。";
  return Json::array();
}

namespace {

KeptWord kept_word(const Json& item) {
  return {member(item, "headword"), member(item, "reading"), strings(item, "uk"), strings(item, "en"),
          member(item, "added"), item.contains("waiting") && item["waiting"].get<bool>()};
}

}  // namespace

void WordList::_take(const Json& items) {
  _words.clear();
  for (const Json& item : items) _words.push_back(kept_word(item));
}

// The counterpart in memory of the loop in flush(): both must treat fill, remove and add alike, or
// the view will differ from the file after a write.
void WordList::_apply_to_view(const Change& change) {
  if (change.fill) {
    // Filled in place, so the word keeps its position and date. A word that no longer waits is
    // left alone.
    for (KeptWord& w : _words) {
      if (w.waiting && w.headword == change.word.headword && w.reading == change.word.reading) {
        w.uk = change.word.uk;
        if (!change.word.en.empty()) w.en = change.word.en;
        w.waiting = false;
      }
    }
    return;
  }
  // An add also removes the old copy first, so adding a known word again moves it to the front
  // instead of doubling it.
  std::erase_if(_words, [&](const KeptWord& w) {
    return w.headword == change.word.headword && w.reading == change.word.reading;
  });
  if (change.add) _words.insert(_words.begin(), change.word);
}

void WordList::show_written(std::vector<KeptWord> words) {
  _words = std::move(words);
  std::lock_guard guard(_mutex);
  // Changes queued since that flush took its batch are not in `words` yet; replaying them keeps
  // the learner's latest adds and removals in view.
  for (const Change& change : _pending) _apply_to_view(change);
}

void WordList::load() {
  if (_path.empty()) return;
  // One try: a lock held by another program leaves the list as it was shown.
  keep::FileLock lock(_path, keep::Clock::now());
  const Json items = _read(lock.held());
  // Returning before _take() leaves _words untouched, whereas an empty array would clear the list.
  if (items.is_discarded()) return;
  _take(items);
  std::lock_guard guard(_mutex);
  for (const Change& change : _pending) _apply_to_view(change);
}

void WordList::add(KeptWord word) {
  // A date already given is kept; otherwise _today supplies it when set, else the local date.
  if (word.added.empty()) word.added = _today ? _today() : local_date();
  Change change{true, std::move(word)};
  _apply_to_view(change);
  if (_path.empty()) {
    if (_words.size() > MAX_WORDS) _words.erase(_words.begin());  // as the file would refuse it
    return;
  }
  std::lock_guard lock(_mutex);
  _pending.push_back(std::move(change));
}

void WordList::remove(const std::string& headword, const std::string& reading) {
  // Only headword and reading matter for a removal. It is queued even when the view lacks the
  // word, as the file may hold it through another program.
  Change change{false, {headword, reading, {}, {}, {}}};
  _apply_to_view(change);
  if (_path.empty()) return;
  std::lock_guard lock(_mutex);
  _pending.push_back(std::move(change));
}

bool WordList::has_pending() const {
  std::lock_guard lock(_mutex);
  return !_pending.empty();
}

namespace {

// Bytes a word adds to the file: its own dump and the separator before it.
std::size_t item_bytes(const Json& item) { return jsonutil::dump_line(item).size() + 2; }

}  // namespace

WordList::Flush WordList::flush(keep::Clock::time_point deadline) {
  Flush out;
  std::vector<Change> changes;
  {
    std::lock_guard lock(_mutex);
    // Swapped out so that the mutex is free during the file work; words added meanwhile gather in
    // the emptied queue.
    changes.swap(_pending);
  }
  if (changes.empty()) return out;
  keep::FileLock file_lock(_path, deadline);
  // Stands if the lock is not obtained; the write below replaces it.
  out.written = Written::busy;
  Json items;
  if (file_lock.held()) {
    items = _read(true);
    const std::size_t frame = jsonutil::dump_line(Json{{"version", 1}, {"words", Json::array()}}).size();
    // A running size of the file, adjusted with each change, so that the whole list need not be
    // dumped again to test each word against MAX_BYTES.
    std::size_t bytes = frame;
    for (const Json& item : items) bytes += item_bytes(item);
    for (const Change& change : changes) {
      const KeptWord& word = change.word;
      auto old = std::find_if(items.begin(), items.end(),
                              [&](const Json& item) { return same_word(item, word.headword, word.reading); });
      const std::size_t old_bytes = old == items.end() ? 0 : item_bytes(*old);
      if (!change.add) {
        if (old != items.end()) items.erase(old);
        // old_bytes is 0 when the word was not found, so removing an absent word changes nothing.
        bytes -= old_bytes;
        continue;
      }
      if (change.fill) {
        // Only a word still waiting, where it stands and with its date.
        if (old == items.end() || !old->contains("waiting")) continue;
        Json item = *old;
        item["uk"] = word.uk;
        if (!word.en.empty()) item["en"] = word.en;
        item.erase("waiting");
        const std::size_t new_bytes = item_bytes(item);
        // A fill that does not fit is passed over: the item in the file keeps waiting, and the
        // word is not listed as refused.
        if (bytes - old_bytes + new_bytes > MAX_BYTES) continue;
        *old = std::move(item);
        bytes = bytes - old_bytes + new_bytes;
        continue;
      }
      // Members that another tool added to the word stay with it.
      Json item = old == items.end() ? Json::object() : *old;
      // `item` is a copy, so if the word is refused below, its old version remains in the list
      // unchanged.
      item["headword"] = word.headword;
      item["reading"] = word.reading;
      item["uk"] = word.uk;
      item["en"] = word.en;
      item["added"] = word.added;
      if (word.waiting) {
        item["waiting"] = true;
      } else {
        item.erase("waiting");
      }
      const std::size_t new_bytes = item_bytes(item);
      // Never written larger than it will be read back: the word is refused instead.
      if (bytes - old_bytes + new_bytes > MAX_BYTES || (old == items.end() && items.size() >= MAX_WORDS)) {
        // MAX_WORDS stops only new words, because replacing one does not lengthen the list. A
        // refusal does not stop the changes after it.
        out.refused.push_back(word.headword);
        continue;
      }
      // Erased only now that the word is accepted; `old` is not valid after this line.
      if (old != items.end()) items.erase(old);
      items.insert(items.begin(), std::move(item));
      bytes = bytes - old_bytes + new_bytes;
    }
    std::string text = jsonutil::dump_line(Json{{"version", 1}, {"words", items}});
    // The real dump is measured once more, since the running size is a sum of separate dumps; a
    // text over the cap counts as failed.
    out.written = text.size() <= MAX_BYTES && keep::write_kept(_path, text) ? Written::written : Written::failed;
  }
  if (out.written == Written::written) {
    for (const Json& item : items) out.words.push_back(kept_word(item));
  } else {
    // The whole batch goes back in the queue and will be judged again, so refusals from this
    // attempt must not be reported.
    out.refused.clear();
    std::lock_guard lock(_mutex);
    // The returned batch goes before newer changes; otherwise an old add could undo a later
    // removal of the same word.
    changes.insert(changes.end(), std::make_move_iterator(_pending.begin()), std::make_move_iterator(_pending.end()));
    _pending = std::move(changes);
  }
  return out;
}

bool WordList::fill_in(const KeptWord& shown) {
  // A word that still lacks some Ukrainian cannot complete the kept one.
  if (shown.waiting) return false;
  const auto waits = [&shown](const KeptWord& w) {
    return w.waiting && w.headword == shown.headword && w.reading == shown.reading;
  };
  if (std::none_of(_words.begin(), _words.end(), waits)) return false;
  // The first member must be true for a fill as well: flush() tests for a removal first and would
  // otherwise delete the word.
  Change change{true, shown, true};
  _apply_to_view(change);
  if (_path.empty()) return true;
  std::lock_guard lock(_mutex);
  _pending.push_back(std::move(change));
  return true;
}

std::vector<KeptWord> WordList::waiting() const {
  std::vector<KeptWord> out;
  for (const KeptWord& word : _words)
    if (word.waiting) out.push_back(word);
  return out;
}

bool WordList::contains(const std::string& headword, const std::string& reading) const {
  for (const KeptWord& word : _words) {
    if (word.headword == headword && word.reading == reading) return true;
  }
  return false;
}

std::string WordList::take_notice() {
  std::lock_guard lock(_mutex);
  return std::exchange(_notice, {});
}

// The lines starting with # declare the tab separator and name column 6 as the tags, so the
// waiting tag must remain the sixth field. Other words leave that field empty.
std::string words_tsv(const std::vector<KeptWord>& words) {
  std::string out = "#separator:tab\n#html:false\n#tags:velmori_uk\n#tags column:6\n";
  for (const KeptWord& word : words) {
    out += one_line(word.headword) + '\t' + one_line(word.reading) + '\t' + one_line(ukrainian(word)) + '\t' +
           one_line(text::join(word.en, GLOSS_SEPARATOR)) + '\t' + one_line(word.added) + '\t' +
           (word.waiting ? WAITING_TAG : "") + '\n';
  }
  return out;
}

std::string words_csv(const std::vector<KeptWord>& words) {
  // The names here must stay in the order in which the loop writes the fields.
  std::string out = "headword,reading,uk,en,added,uk_missing\r\n";
  for (const KeptWord& word : words) {
    out += csv_field(word.headword) + ',' + csv_field(word.reading) + ',' + csv_field(ukrainian(word)) + ',' +
           csv_field(text::join(word.en, GLOSS_SEPARATOR)) + ',' + csv_field(word.added) + ',' +
           csv_field(word.waiting ? "yes" : "") + "\r\n";
  }
  return out;
}

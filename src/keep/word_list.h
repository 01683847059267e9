#pragma once

#include "keep/kept_file.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One word kept by the learner, as its entry was shown.
struct KeptWord {
  std::string headword;
  std::string reading;
  std::vector<std::string> uk;  // the Ukrainian glosses as shown, one per sense; empty: not translated yet
  std::vector<std::string> en;  // the English of the same senses
  std::string added;            // local date, YYYY-MM-DD
  // Some sense has no Ukrainian yet (kept offline): filled in by a later translation.
  bool waiting = false;
};

// The word list (単語帳): {"version": 1, "words": [newest, ..., oldest]}, each word an
// object with the members of KeptWord. A word is its headword and reading: adding it
// again moves it to the top. add() and remove() change the list in memory at once and
// are gathered for flush(), which reads the file again under its lock, applies them and
// writes the file whole, so two windows lose nothing of each other's; members written by
// other tools survive. flush() may run on another thread; everything else is called on
// one thread.
class WordList {
 public:
  static constexpr std::size_t MAX_WORDS = 50000;
  static constexpr std::size_t MAX_BYTES = 32u << 20;
  static constexpr const char* FILE_NAME = ".velmori_uk_words.json";

  enum class Written { nothing, written, busy, failed };
  struct Flush {
    Written written = Written::nothing;
    // Words not added because the file would have grown past MAX_BYTES or MAX_WORDS.
    std::vector<std::string> refused;
    std::vector<KeptWord> words;  // the list as written
  };

  // An empty path keeps the list in memory for the run. `today` gives the date of a new
  // word (empty: the local date).
  explicit WordList(std::string path, std::function<std::string()> today = {});

  // Reads the file again (a change of another window shows), with what is not yet
  // written on top. Never waits for another program's lock.
  void load();
  void add(KeptWord word);
  void remove(const std::string& headword, const std::string& reading);
  // Gives a waiting word the Ukrainian of `shown` (the same word, translated now), in its
  // place and with its date, gathered for the next flush like an add. False when nothing
  // was waiting for it.
  bool fill_in(const KeptWord& shown);
  // The words that wait for their Ukrainian, newest first.
  std::vector<KeptWord> waiting() const;
  // Writes what add(), remove() and fill_in() gathered; busy (the lock held by another
  // program until `deadline`) and failed keep them gathered for the next flush.
  Flush flush(keep::Clock::time_point deadline = keep::Clock::now() + keep::LOCK_WAIT);
  bool has_pending() const;
  // Shows the list as a flush wrote it, with what is gathered since on top.
  void show_written(std::vector<KeptWord> words);

  // Newest first.
  const std::vector<KeptWord>& words() const { return _words; }
  bool contains(const std::string& headword, const std::string& reading) const;
  // The status text about a damaged file, given once; empty otherwise.
  std::string take_notice();
  const std::string& path() const { return _path; }

  static std::string local_date();

 private:
  struct Change {
    bool add = true;
    KeptWord word;  // only the headword and reading for a removal
    bool fill = false;  // an add that only fills in a waiting word's Ukrainian
  };
  nlohmann::ordered_json _read(bool may_set_aside);
  void _take(const nlohmann::ordered_json& items);
  void _apply_to_view(const Change& change);

  const std::string _path;
  std::function<std::string()> _today;
  std::vector<KeptWord> _words;
  mutable std::mutex _mutex;
  std::vector<Change> _pending;
  std::string _notice;
};

// For flash-card programs: Anki's text import reads the header lines. Columns: headword,
// reading, Ukrainian, English, date, tags (WAITING_TAG on a word without its Ukrainian yet);
// glosses joined with "; ".
inline constexpr const char* WAITING_TAG = "без_перекладу";
std::string words_tsv(const std::vector<KeptWord>& words);
// RFC 4180: a header row, every field quoted, CR LF; the last column (uk_missing) says "yes"
// for a word without its Ukrainian yet.
std::string words_csv(const std::vector<KeptWord>& words);

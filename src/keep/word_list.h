#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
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
// again moves it to the top. Every change reads the file again under its lock, applies
// itself and writes the file whole, so two windows lose nothing of each other's; members
// written by other tools survive.
class WordList {
 public:
  static constexpr std::size_t MAX_WORDS = 50000;
  static constexpr std::size_t MAX_BYTES = 32u << 20;
  static constexpr const char* FILE_NAME = ".velmori_uk_words.json";

  // An empty path keeps the list in memory for the run. `today` gives the date of a new
  // word (empty: the local date).
  explicit WordList(std::string path, std::function<std::string()> today = {});

  // Reads the file again (a change of another window shows).
  void load();
  // False when the file could not be written; the word is in the list for this run.
  bool add(KeptWord word);
  bool remove(const std::string& headword, const std::string& reading);
  // Gives a waiting word the Ukrainian of `shown` (the same word, translated now), in its
  // place and with its date. False when nothing was waiting for it, or the file could not be
  // written; no file is touched when nothing waits.
  bool fill_in(const KeptWord& shown);
  // The words that wait for their Ukrainian, newest first.
  std::vector<KeptWord> waiting() const;

  // Newest first.
  const std::vector<KeptWord>& words() const { return _words; }
  bool contains(const std::string& headword, const std::string& reading) const;
  // The status text about a damaged file, given once; empty otherwise.
  std::string take_notice();
  const std::string& path() const { return _path; }

  static std::string local_date();

 private:
  nlohmann::ordered_json _read();
  bool _change(const std::function<void(nlohmann::ordered_json& items)>& change);
  void _take(const nlohmann::ordered_json& items);

  std::string _path;
  std::function<std::string()> _today;
  nlohmann::ordered_json _memory = nlohmann::ordered_json::array();  // without a file
  std::vector<KeptWord> _words;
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

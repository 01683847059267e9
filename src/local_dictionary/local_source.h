#pragma once

#include "common/start_gate.h"
#include "dictionary/entry_source.h"
#include "local_dictionary/local_dictionary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Names searched beside the words, from a dictionary that loads on its own: a portion that
// would show names waits for them.
class NameFinder {
 public:
  virtual ~NameFinder() = default;
  // Whether the names are still loading (a search that shows names then waits for them).
  virtual bool loading() const { return false; }
  // Until the names are loaded or have failed.
  virtual void wait() const {}
  // Entries of the names written or read as the keyword, at most `limit`, those read as
  // `reading` (katakana, or empty) first.
  virtual std::vector<DictionaryEntry> names(std::string_view keyword, std::size_t limit,
                                             std::string_view reading) const = 0;
  // The name a word of a split text most likely is (its reading in katakana, or empty).
  virtual std::optional<DictionaryEntry> name(std::string_view written, std::string_view reading) const = 0;
};

// The local dictionary as the source of a search's entries, searched directly on the search
// worker. It loads on a thread of its own; a portion asked for before the dictionary can be
// searched waits for it. A first load searches the index from memory while its file is
// written.
class LocalSource : public EntrySource {
 public:
  using Loader = std::function<std::shared_ptr<const LocalDictionary>()>;
  // Called once on the loading thread when the dictionary can be searched, or has failed.
  using Ready = std::function<void()>;

  // Loads the EDICT file at `edict_path`, its index kept as a file in `index_dir` (empty: in
  // memory only). With a `gate`, the load starts once it opens (or somebody waits for the
  // dictionary), and after GATE_LONGEST at the latest.
  explicit LocalSource(std::string edict_path = LocalDictionary::EDICT_PATH, std::string index_dir = "",
                       Ready ready = {}, std::shared_ptr<StartGate> gate = nullptr);
  // Loads through `loader`; `source` names what it reads in the failure text.
  LocalSource(Loader loader, std::string source, Ready ready = {}, std::shared_ptr<StartGate> gate = nullptr);
  static constexpr std::chrono::seconds GATE_LONGEST{2};
  // Never waits for a build: it is left to end on its own and writes no file. A file being
  // written stops, its temporary file removed.
  ~LocalSource() override;
  LocalSource(const LocalSource&) = delete;
  LocalSource& operator=(const LocalSource&) = delete;

  // One page of the dictionary is a portion: PAGE_SIZE entries, as many as the window wants
  // at once. Waits for the load; throws SourceUnavailable after a failed one.
  FetchResult fetch_pages(const std::string& keyword, int start_page = 1, bool with_examples = true) override;
  void reset() override;
  std::string last_json() const override;
  bool has_examples() const override { return false; }
  std::string unavailable() const override;

  // The dictionary once it can be searched; null while loading and after a failed load.
  // Never waits.
  std::shared_ptr<const LocalDictionary> dictionary() const;
  bool loading() const;
  // Waits until the dictionary can be searched; null after a failed load.
  std::shared_ptr<const LocalDictionary> wait_ready() const;

  // Names after the words: at most one portion of them after the words' last portion, or on
  // the first when no word matches; a proper noun of a split text that no word names, where
  // it stands in the text.
  void set_names(std::shared_ptr<const NameFinder> names);

  // Japanese text for a dictionary file that could not be loaded.
  static std::string failure_text(std::string_view source, std::string_view detail);

 private:
  using StepLoader = std::function<std::shared_ptr<const LocalDictionary>(const LocalDictionary::LoadSteps&)>;
  struct Shared;
  LocalSource(StepLoader loader, std::string source, Ready ready, std::shared_ptr<StartGate> gate, int);
  static void _load(const std::shared_ptr<Shared>& shared, const StepLoader& loader, const Ready& ready);

  // What the loading thread shares with the source, kept alive by the thread after the
  // source has gone.
  std::shared_ptr<Shared> _shared;
  mutable std::mutex _names_lock;
  std::shared_ptr<const NameFinder> _names;

  // The received-data record: each page's number and entries, written out when read.
  mutable std::mutex _raw_lock;
  std::vector<std::pair<int, std::vector<DictionaryEntry>>> _raw_pages;

  std::thread _loader;  // last: started once everything above exists
};

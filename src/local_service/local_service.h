#pragma once

#include "local_dictionary/local_dictionary.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The local dictionary served over HTTP on a loopback port the system chooses, in the two
// forms the dictionary client reads (the word-search API and the search pages), so the
// client speaks to it exactly as to the remote service. The dictionary loads on a thread of
// its own: the service answers at once, and a request that comes before the dictionary is
// ready waits for it.
class LocalService {
 public:
  using Loader = std::function<std::shared_ptr<const LocalDictionary>()>;

  // Loads the EDICT file at `edict_path`.
  explicit LocalService(std::string edict_path = LocalDictionary::EDICT_PATH);
  // Loads through `loader`; `source` names what it reads in the failure text.
  LocalService(Loader loader, std::string source);
  // Stops serving; waits for the load to end.
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // "http://127.0.0.1:PORT"
  const std::string& origin() const;
  // The dictionary once loaded; null while loading and after a failed load. Never waits.
  std::shared_ptr<const LocalDictionary> dictionary() const;
  bool loading() const;
  // Empty unless the load failed; then the text for the status line.
  std::string failure() const;

  // Japanese text for a dictionary file that could not be loaded.
  static std::string failure_text(std::string_view source, std::string_view detail);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

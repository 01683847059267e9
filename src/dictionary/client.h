#pragma once

#include "build_config.h"
#include "common/json_util.h"
#include "dictionary/entry_source.h"
#include "dictionary/example_block.h"
#include "dictionary/safe_session.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The entries of one word-search API page body; fails on a body that is not JSON, not an
// object, or carries a service status other than 200.
std::vector<DictionaryEntry> api_page_entries(const HttpResponse& response);

// The one client of the dictionary service: word-search API pages, the search pages
// with the examples, and a record of every page body received for the current search.
class VelmoriClient : public EntrySource {
 public:
  static constexpr int PAGE_WANT = 20;
  static constexpr int MAX_PAGES = 3;
  static constexpr std::chrono::milliseconds TIMEOUT{25000};
  using Pause = std::function<void(double seconds)>;

  // An empty pause really sleeps; tests pass one that records, and a short time-out.
  explicit VelmoriClient(std::string origin = build_config::SERVICE_ORIGIN, Pause pause = {},
                         std::chrono::milliseconds timeout = TIMEOUT);

  // One API page.
  std::vector<DictionaryEntry> words(const std::string& keyword, int page = 1);
  // One search page, parsed into example blocks.
  std::vector<ExampleBlock> html_page(const std::string& keyword, int page = 1);
  FetchResult fetch_pages(const std::string& keyword, int start_page = 1,
                          bool with_examples = true) override;

  // Empties the received-data record.
  void reset() override;
  // Every record, one line break between two; safe to call while a portion loads.
  std::string last_json() const override;
  bool has_examples() const override { return true; }
  const std::string& api_url() const { return _api_url; }
  const std::string& html_url() const { return _html_url; }

 private:
  void _record(std::string header, const std::string& body);
  void _pause(double seconds);

  std::string _api_url;
  std::string _html_url;
  Pause _pause_fn;
  std::chrono::milliseconds _timeout;
  SafeSession _session;
  mutable std::mutex _raw_lock;
  std::vector<std::string> _raw_pages;
};

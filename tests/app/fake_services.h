#pragma once

#include "common/json_util.h"
#include "support/fake_server.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The dictionary API, its search pages and the keyless translation endpoint,
// faked on one server on 127.0.0.1.
class FakeServices {
 public:
  using Handler = FakeHandler;

  FakeServices();
  ~FakeServices();

  std::string origin() const { return _server.origin(); }

  // Page n of a keyword answers pages[n - 1]; later pages are empty.
  void set_pages(const std::string& keyword, std::vector<std::vector<DictionaryEntry>> pages);
  // An HTTP error status for one API page.
  void fail_api_page(const std::string& keyword, int page, int status);
  // The search page of a keyword and page number; others have no headword blocks.
  void set_search_page(const std::string& keyword, int page, std::string html);
  // Every translation request answers this status (0: translate).
  void fail_translation(int status);

  // Take over every API page of a keyword, every search page of a keyword, or the
  // translation endpoints (an empty handler gives them back).
  void set_api_handler(const std::string& keyword, Handler handler);
  void set_search_handler(const std::string& keyword, Handler handler);
  void set_translation_handler(Handler handler);
  // A service that never answers: the request is held until the services end.
  Handler silent();

  // API requests wait until release().
  void hold_api();
  void release_api();
  // Waits until a held request has arrived.
  bool wait_for_held_request();

  int api_hits() const;
  // Every text the translation endpoint was asked for, one per line sent.
  std::vector<std::string> translated_lines() const;

  // "uk:" before each line: what the fake endpoint answers.
  static std::string translation_of(const std::string& english) { return "uk:" + english; }

 private:
  mutable std::mutex _lock;
  std::condition_variable _changed;
  std::map<std::string, std::vector<std::vector<DictionaryEntry>>> _pages;
  std::map<std::pair<std::string, int>, int> _api_failures;
  std::map<std::pair<std::string, int>, std::string> _search_pages;
  std::map<std::string, Handler> _api_handlers;
  std::map<std::string, Handler> _search_handlers;
  Handler _translation_handler;
  bool _ending = false;
  int _translation_status = 0;
  bool _holding = false;
  int _held = 0;
  int _api_hits = 0;
  std::vector<std::string> _translated;
  FakeServer _server;
};

// An entry with one form and one sense.
DictionaryEntry make_entry(const std::string& word, const std::string& reading,
                           const std::string& definition);
// Entries "語{first}" ... with definitions "meaning {i}".
std::vector<DictionaryEntry> numbered_entries(int first, int count);

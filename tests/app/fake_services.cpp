/*
 * Serves the word API, the search pages and the translation endpoints from tables that the tests
 * fill in. Requests are handled on the server's side while tests call the setters, so the tables,
 * counters and flags are guarded by _lock, and _changed wakes whoever waits on a flag or count. A
 * handler set by a test goes before the tables and runs with the lock released. Shutdown first
 * lets waiting requests go and then stops the server.
 */
#include "fake_services.h"

#include <sstream>

FakeServices::FakeServices() {
  _server.server.Get("/api/v1/search/words", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string keyword = req.get_param_value("keyword");
    // std::stoi throws on a missing or non-numeric page, so requests to this route must carry one;
    // the search route falls back to 1.
    const int page = std::stoi(req.get_param_value("page"));
    std::unique_lock guard(_lock);
    // Counted before any branch, so held, failed and handler-answered requests are included.
    ++_api_hits;
    if (auto it = _api_handlers.find(keyword); it != _api_handlers.end()) {
      // Copied, so that replacing the entry meanwhile does not disturb the running call. The lock
      // is dropped first because a handler may take it itself, as the one from silent() does, and
      // std::mutex cannot be locked twice by one thread.
      const Handler handler = it->second;
      guard.unlock();
      handler(req, res);
      return;
    }
    if (_holding) {
      ++_held;
      _changed.notify_all();
      // Waiting releases the lock, so release_api() can get in. Failures and pages are looked up
      // only afterwards, so changes made during the hold show in the answer.
      _changed.wait(guard, [this] { return !_holding; });
    }
    if (auto it = _api_failures.find({keyword, page}); it != _api_failures.end()) {
      res.status = it->second;
      res.set_content("{\"error\": \"failed\"}", "application/json");
      return;
    }
    DictionaryEntry body = {{"meta", {{"status", 200}}}, {"data", DictionaryEntry::array()}};
    // Pages count from 1 and the vector from 0: with two pages set, page 2 reads element 1, and
    // page 3 leaves data an empty array, as an unknown keyword does.
    if (auto it = _pages.find(keyword); it != _pages.end() && page >= 1 &&
                                         page <= static_cast<int>(it->second.size())) {
      for (const auto& entry : it->second[page - 1]) body["data"].push_back(entry);
    }
    res.set_content(body.dump(), "application/json; charset=utf-8");
  });
  _server.server.Get(R"(/search/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string keyword = req.matches[1];
    const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
    std::unique_lock guard(_lock);
    if (auto it = _search_handlers.find(keyword); it != _search_handlers.end()) {
      const Handler handler = it->second;
      guard.unlock();
      handler(req, res);
      return;
    }
    auto it = _search_pages.find({keyword, page});
    res.set_content(it != _search_pages.end() ? it->second : "<html><body></body></html>",
                    "text/html; charset=utf-8");
  });
  _server.server.Get("/translate_a/single", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string q = req.get_param_value("q");
    std::unique_lock guard(_lock);
    if (_translation_handler) {
      const Handler handler = _translation_handler;
      guard.unlock();
      handler(req, res);
      return;
    }
    if (_translation_status != 0) {
      res.status = _translation_status;
      return;
    }
    std::string answer;
    std::istringstream lines(q);
    std::string line;
    bool first = true;
    // "a\nb" is answered "uk:a\nuk:b". std::getline yields no empty last line, so "a\n" gives just
    // "uk:a", and an empty q gives an empty answer.
    while (std::getline(lines, line)) {
      _translated.push_back(line);
      if (!first) answer += '\n';
      answer += translation_of(line);
      first = false;
    }
    const nlohmann::json body = nlohmann::json::array({nlohmann::json::array({{answer, q}}), nullptr, "en"});
    res.set_content(body.dump(), "application/json; charset=utf-8");
  });
  // The keyed engines answer only through a handler.
  const auto keyed = [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock guard(_lock);
    // There is no table to fall back on here: without a handler the answer is 404, and
    // fail_translation() has no effect on these routes.
    const Handler handler = _translation_handler;
    guard.unlock();
    if (handler)
      handler(req, res);
    else
      res.status = 404;
  };
  _server.server.Post(R"(/v2/.*)", keyed);
  _server.server.Post("/language/translate/v2", keyed);
  // Started last, so no request can arrive before its route is registered.
  _server.start();
}

// _ending is set before release_api(), whose notify_all() then wakes silent() requests along with
// the held ones. In the other order a silent() request could sleep on for up to 30 seconds while
// the server is being stopped.
FakeServices::~FakeServices() {
  {
    std::lock_guard guard(_lock);
    _ending = true;
  }
  release_api();
  _server.stop();
}

void FakeServices::set_pages(const std::string& keyword, std::vector<std::vector<DictionaryEntry>> pages) {
  std::lock_guard guard(_lock);
  _pages[keyword] = std::move(pages);
}

void FakeServices::fail_api_page(const std::string& keyword, int page, int status) {
  std::lock_guard guard(_lock);
  _api_failures[{keyword, page}] = status;
}

void FakeServices::set_search_page(const std::string& keyword, int page, std::string html) {
  std::lock_guard guard(_lock);
  _search_pages[{keyword, page}] = std::move(html);
}

// An empty handler is erased, not stored: the route only checks that an entry exists and then
// calls it. set_translation_handler() may store an empty one, because its routes test the handler
// itself.
void FakeServices::set_api_handler(const std::string& keyword, Handler handler) {
  std::lock_guard guard(_lock);
  if (handler)
    _api_handlers[keyword] = std::move(handler);
  else
    _api_handlers.erase(keyword);
}

void FakeServices::set_search_handler(const std::string& keyword, Handler handler) {
  std::lock_guard guard(_lock);
  if (handler)
    _search_handlers[keyword] = std::move(handler);
  else
    _search_handlers.erase(keyword);
}

void FakeServices::set_translation_handler(Handler handler) {
  std::lock_guard guard(_lock);
  _translation_handler = std::move(handler);
}

FakeServices::Handler FakeServices::silent() {
  return [this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock guard(_lock);
    // Other notifications wake this wait too, but the predicate sends it back to sleep until
    // _ending is set. After 30 seconds it gives up and answers 503 anyway.
    _changed.wait_for(guard, std::chrono::seconds(30), [this] { return _ending; });
    res.status = 503;
  };
}

void FakeServices::fail_translation(int status) {
  std::lock_guard guard(_lock);
  _translation_status = status;
}

// Call this before triggering the request. Resetting _held keeps wait_for_held_request() from
// being satisfied by a request of an earlier hold.
void FakeServices::hold_api() {
  std::lock_guard guard(_lock);
  _holding = true;
  _held = 0;
}

void FakeServices::release_api() {
  std::lock_guard guard(_lock);
  _holding = false;
  _changed.notify_all();
}

bool FakeServices::wait_for_held_request() {
  std::unique_lock guard(_lock);
  // Gives false after 20 seconds without a held request, so a test fails instead of hanging.
  return _changed.wait_for(guard, std::chrono::seconds(20), [this] { return _held > 0; });
}

int FakeServices::api_hits() const {
  std::lock_guard guard(_lock);
  return _api_hits;
}

std::vector<std::string> FakeServices::translated_lines() const {
  std::lock_guard guard(_lock);
  return _translated;
}

DictionaryEntry make_entry(const std::string& word, const std::string& reading,
                           const std::string& definition) {
  // nlohmann turns a braced list into an object only if each item is a pair starting with a
  // string, and into an array otherwise. The extra braces round japanese and senses therefore make
  // arrays of one object.
  return {{"slug", word},
          {"is_common", true},
          {"jlpt", {"jlpt-n5"}},
          {"japanese", {{{"word", word}, {"reading", reading}}}},
          {"senses",
           {{{"english_definitions", {definition}},
             {"parts_of_speech", {"Noun"}},
             {"tags", DictionaryEntry::array()},
             {"info", DictionaryEntry::array()}}}}};
}

// first 7 and count 2 give 語7 and 語8; a count of 0 gives an empty list.
std::vector<DictionaryEntry> numbered_entries(int first, int count) {
  std::vector<DictionaryEntry> out;
  for (int i = first; i < first + count; ++i) {
    out.push_back(make_entry("語" + std::to_string(i), "ご" + std::to_string(i), "meaning " + std::to_string(i)));
  }
  return out;
}

/*
 * Fetches the search results of the dictionary service in portions, over HTTP. fetch_pages drives
 * it: for each page number it asks the word-search API through words, then, if examples are
 * wanted, loads the search page of the same number through html_page, pausing between requests.
 * Both add the page body to one record before parsing it. A mutex guards that record, because
 * last_json and reset may run on another thread while a portion loads.
 */
#include "dictionary/client.h"

#include "common/errors.h"
#include "dictionary/search_page.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr double SEARCH_PAGE_PAUSE = 0.3;
constexpr double API_PAGE_PAUSE = 0.4;

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || c == '~';
}

// Every byte as %XX except ASCII letters, digits and _ . - ~ (a slash is encoded too).
std::string percent_encode(const std::string& text) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      // "あ" becomes %E3%81%82. c is unsigned, so c >> 4 stays within 0 to 15 and is a valid index.
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0x0F];
    }
  }
  return out;
}

// A null status passes like a missing one. Numbers are compared as double, so 200 and 200.0 both
// pass; the string "200" does not.
bool is_status_ok(const DictionaryEntry& status) {
  return status.is_null() || (status.is_number() && status.get<double>() == 200.0);
}

VelmoriError unexpected_shape(const std::string& what) {
  return VelmoriError("ResponseError", "the word-search API answered with " + what);
}

}  // namespace

std::vector<DictionaryEntry> api_page_entries(const HttpResponse& response) {
  DictionaryEntry body = response.json();
  if (!body.is_object()) throw unexpected_shape("a JSON value that is not an object");

  auto meta = body.find("meta");
  if (meta != body.end() && jsonutil::truthy(*meta)) {
    if (!meta->is_object()) throw unexpected_shape("a \"meta\" that is not an object");
    auto status = meta->find("status");
    if (status != meta->end() && !is_status_ok(*status))
      throw VelmoriError("ServiceError", std::string(build_config::SERVICE_LABEL) + " が status=" +
                                             jsonutil::dump_line(*status) + " を返しました。");
  }

  std::vector<DictionaryEntry> entries;
  auto data = body.find("data");
  // Missing data is no error: the empty list tells fetch_pages that the results are exhausted.
  if (data == body.end() || !jsonutil::truthy(*data)) return entries;
  if (!data->is_array()) throw unexpected_shape("a \"data\" that is not a list");
  entries.reserve(data->size());
  for (auto& entry : *data) {
    if (!entry.is_object()) throw unexpected_shape("an entry that is not an object");
    entries.push_back(std::move(entry));
  }
  return entries;
}

VelmoriClient::VelmoriClient(std::string origin, Pause pause, std::chrono::milliseconds timeout)
    : _api_url(origin + "/api/v1/search/words"),
      _html_url(origin + "/search/"),
      _pause_fn(std::move(pause)),
      _timeout(timeout),
      _session(Fields{{"User-Agent", UA}, {"Accept-Language", "ja,en;q=0.8"}}) {}

std::vector<DictionaryEntry> VelmoriClient::words(const std::string& keyword, int page) {
  HttpResponse response =
      _session.get(_api_url, {{"keyword", keyword}, {"page", std::to_string(page)}}, {}, _timeout);
  raise_for_status(response);
  // Recorded before parsing, so a body that is not JSON can still be saved and sent.
  _record("--- api page " + std::to_string(page) + " ---", response.text());
  return api_page_entries(response);
}

std::vector<ExampleBlock> VelmoriClient::html_page(const std::string& keyword, int page) {
  // The keyword is a path segment here, so a slash in it must be encoded or it would split the
  // path.
  std::string url = _html_url + percent_encode(keyword);
  if (page > 1) url += "?page=" + std::to_string(page);
  HttpResponse response = _session.get(url, {}, {}, _timeout);
  raise_for_status(response);
  std::string text = response.text();
  _record("--- html page " + std::to_string(page) + " ---", text);
  return parse_word_page(text);
}

// Loads up to MAX_PAGES pages and stops early at PAGE_WANT entries. From page 1 with 8 entries a
// page it holds 8, 16, then 24 after the third, and next_page is 4. An empty page ends the loop
// before page is raised, so next_page then names that empty page. An exception from words leaves
// the method, and the entries gathered so far are lost with it.
FetchResult VelmoriClient::fetch_pages(const std::string& keyword, int start_page,
                                       bool with_examples) {
  FetchResult result;
  int page = start_page;
  for (int round = 0; round < MAX_PAGES; ++round) {
    std::vector<DictionaryEntry> got = words(keyword, page);
    if (got.empty()) {
      result.exhausted = true;
      break;
    }
    for (auto& entry : got) result.entries.push_back(std::move(entry));

    if (with_examples) {
      _pause(SEARCH_PAGE_PAUSE);
      try {
        std::vector<ExampleBlock> blocks = html_page(keyword, page);
        for (auto& block : blocks) result.blocks.push_back(std::move(block));
      } catch (const std::exception& e) {
        // A failure to load examples is only noted and the entries are kept. A later failure
        // overwrites the earlier message.
        result.example_error = describe_failure(e);
      }
    }

    ++page;
    if (static_cast<int>(result.entries.size()) >= PAGE_WANT) break;
    if (round + 1 < MAX_PAGES) _pause(API_PAGE_PAUSE);
  }
  result.next_page = page;
  return result;
}

// fetch_pages does not call this, so the record grows from portion to portion until the caller
// empties it.
void VelmoriClient::reset() {
  std::lock_guard<std::mutex> lock(_raw_lock);
  _raw_pages.clear();
}

std::string VelmoriClient::last_json() const {
  std::lock_guard<std::mutex> lock(_raw_lock);
  std::string out;
  for (std::size_t i = 0; i < _raw_pages.size(); ++i) {
    if (i) out += '\n';
    out += _raw_pages[i];
  }
  return out;
}

void VelmoriClient::_record(std::string header, const std::string& body) {
  header += '\n';
  header += body;
  std::lock_guard<std::mutex> lock(_raw_lock);
  _raw_pages.push_back(std::move(header));
}

void VelmoriClient::_pause(double seconds) {
  if (_pause_fn) {
    _pause_fn(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

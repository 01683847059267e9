/*
 * Runs VelmoriClient against an HTTP server in the same process and checks what it asks for, what
 * it returns and what last_json() then holds. A typical test stores canned replies by page number
 * in FakeService, calls the client, and compares the outcome with the requests the server's
 * handlers logged. The fixture hands the client a pause callback that notes the seconds and does
 * not sleep, so pacing is checked without waiting. Two tables drive the paging rules and the
 * reading of API replies; the remaining tests cover headers, URL escaping, charsets, failures and
 * reading the record from a second thread.
 */
#include "dictionary/client.h"

#include "dictionary/search_page.h"
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// An empty type stands for the default type of the handler that sends the reply, so a test names a
// type just when the type matters.
struct Reply {
  int status = 200;
  std::string body;
  std::string type;
};

// Slugs count up from first, so api_body(3, 2) holds w2, w3 and w4. Distinct slugs let a test see
// which pages the entries came from and in what order.
std::string api_body(int count, int first = 0) {
  DictionaryEntry data = DictionaryEntry::array();
  for (int i = 0; i < count; ++i) {
    std::string slug = "w" + std::to_string(first + i);
    // The brace depth matters: the innermost pair makes one object and the next level wraps it in
    // an array, so "japanese" becomes a list with one form.
    data.push_back({{"slug", slug}, {"japanese", {{{"word", slug}}}}, {"senses", DictionaryEntry::array()}});
  }
  return jsonutil::dump_line({{"meta", {{"status", 200}}}, {"data", data}});
}

// The markup holds one concept with one meaning and one example sentence. Tests expect exactly one
// block from it, with the given key, so the key shows which search page was parsed.
std::string html_body(const std::string& key) {
  return "<html><body><div class=\"concept_light\"><div class=\"concept_light-representation\">"
         "<span class=\"text\">" + key + "</span></div><div class='meaning-wrapper'>"
         "<span class=\"meaning-meaning\">def</span><div class=\"sentence\"><ul><li>" + key +
         "だ</li></ul><span class=\"english\">It is " + key + ".</span></div></div></div>"
         "</body></html>";
}

// Sent for API pages without a stored reply. Its empty data list is what ends a load, so a test
// marks the end of the results by storing nothing for the next page.
const char* const EMPTY_PAGE = R"({"meta": {"status": 200}, "data": []})";
// Sent for search pages without a stored reply: a successful page in which there is no word block
// to find.
const char* const NO_BLOCKS_PAGE = "<html><body><p>nothing</p></body></html>";

// The dictionary service on 127.0.0.1: replies by page number, and a log of what was asked.
class FakeService {
 public:
  FakeService() {
    fake.server.Get("/api/v1/search/words", [this](const httplib::Request& req, httplib::Response& res) {
      // The page parameter is required here: stoi throws on the empty text that a missing one
      // gives.
      int page = std::stoi(req.get_param_value("page"));
      // Handlers run outside the test's own thread, so the log, the targets, the headers and the
      // stored replies are touched under one lock.
      std::lock_guard lock(_mutex);
      _log.push_back("api " + req.get_param_value("keyword") + " " + std::to_string(page));
      _targets.push_back(req.target);
      _headers.push_back(req.headers);
      // The count check keeps operator[] from inserting a blank Reply for a page that was not set
      // up.
      reply(res, _api.count(page) ? _api[page] : Reply{200, EMPTY_PAGE, ""}, "application/json");
    });
    fake.server.Get(R"(/search/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // The client leaves the page parameter out for page 1, so its absence counts as 1.
      int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      std::lock_guard lock(_mutex);
      // The keyword is not logged for search pages; its escaped form can be read from the raw
      // target instead.
      _log.push_back("html " + std::to_string(page));
      _targets.push_back(req.target);
      _headers.push_back(req.headers);
      reply(res, _html.count(page) ? _html[page] : Reply{200, NO_BLOCKS_PAGE, ""},
            "text/html; charset=utf-8");
    });
    // Started after both routes are in place. The client is built from the server's origin, so
    // this constructor must have finished before that.
    fake.start();
  }

  void api(int page, Reply reply) {
    std::lock_guard lock(_mutex);
    _api[page] = std::move(reply);
  }
  void html(int page, Reply reply) {
    std::lock_guard lock(_mutex);
    _html[page] = std::move(reply);
  }
  // Pages of the given sizes from page 1 on, each API page with its search page.
  void pages(const std::vector<int>& counts) {
    int first = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      // Pages count from 1, the vector from 0.
      int page = static_cast<int>(i) + 1;
      api(page, {200, api_body(counts[i], first), ""});
      html(page, {200, html_body("語" + std::to_string(page)), ""});
      // Carries the slug numbering across pages: sizes 20, 20, 5 put w0 to w19 on page 1, w20 to
      // w39 on page 2 and w40 to w44 on page 3.
      first += counts[i];
    }
  }
  std::vector<std::string> log() const {
    // Returns a copy made under the lock, so the caller can go through it while the server still
    // runs.
    std::lock_guard lock(_mutex);
    return _log;
  }
  std::vector<std::string> targets() const {
    std::lock_guard lock(_mutex);
    return _targets;
  }
  std::vector<httplib::Headers> headers() const {
    std::lock_guard lock(_mutex);
    return _headers;
  }

  FakeServer fake;

 private:
  static void reply(httplib::Response& res, const Reply& r, const char* default_type) {
    res.status = r.status;
    res.set_content(r.body, r.type.empty() ? default_type : r.type.c_str());
  }

  // Mutable so that the const readers can lock it.
  mutable std::mutex _mutex;
  std::map<int, Reply> _api;
  std::map<int, Reply> _html;
  std::vector<std::string> _log;
  std::vector<std::string> _targets;
  std::vector<httplib::Headers> _headers;
};

std::vector<std::string> slugs(const std::vector<DictionaryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e["slug"].get<std::string>());
  return out;
}

std::vector<std::string> keys(const std::vector<ExampleBlock>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.key);
  return out;
}

// The range is half open: numbered("w", 40, 45) gives w40 to w44, the five entries of a third page
// after two pages of 20.
std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The service is declared first so the client, with its kept-alive connection, goes first.
class ClientTest : public ::testing::Test {
 protected:
  FakeService service;
  // Seconds the client asked to wait, in order. The callback below refers to this vector, so it
  // must be declared before the client and outlive it.
  std::vector<double> pauses;
  std::unique_ptr<VelmoriClient> client = std::make_unique<VelmoriClient>(
      service.fake.origin(), [this](double seconds) { pauses.push_back(seconds); });
};

// One row: the page sizes to serve, the arguments of fetch_pages, and the expected result,
// requests and pauses.
struct PortionCase {
  const char* name;
  std::vector<int> counts;
  int start_page;
  bool with_examples;
  std::vector<std::string> entries;
  int next_page;
  bool exhausted;
  std::vector<std::string> asked;
  std::vector<double> pauses;
  std::vector<std::string> blocks;
};

// GoogleTest finds this through the parameter's type, so it must stay in the same namespace;
// failures then show the row's name.
void PrintTo(const PortionCase& c, std::ostream* os) { *os << c.name; }

class Portions : public ClientTest, public ::testing::WithParamInterface<PortionCase> {};

TEST_P(Portions, LoadsOnePortion) {
  const auto& c = GetParam();
  service.pages(c.counts);
  FetchResult result = client->fetch_pages("猫", c.start_page, c.with_examples);
  EXPECT_EQ(slugs(result.entries), c.entries);
  EXPECT_EQ(result.next_page, c.next_page);
  EXPECT_EQ(result.exhausted, c.exhausted);
  EXPECT_EQ(service.log(), c.asked);
  // Exact comparison of doubles works because the client is expected to pass on the same
  // constants, with no arithmetic in between.
  EXPECT_EQ(pauses, c.pauses);
  EXPECT_EQ(keys(result.blocks), c.blocks);
  EXPECT_EQ(result.example_error, "");
}

const PortionCase PORTION_CASES[] = {
    {"FullFirstPage", {20, 20, 5}, 1, true, numbered("w", 0, 20), 2, false,
     {"api 猫 1", "html 1"}, {0.3}, {"語1"}},
    {"LastPageThenEmpty", {20, 20, 5}, 3, true, numbered("w", 40, 45), 4, true,
     {"api 猫 3", "html 3", "api 猫 4"}, {0.3, 0.4}, {"語3"}},
    {"ThreeShortPages", {3, 4, 5, 6}, 1, true, numbered("w", 0, 12), 4, false,
     {"api 猫 1", "html 1", "api 猫 2", "html 2", "api 猫 3", "html 3"},
     {0.3, 0.4, 0.3, 0.4, 0.3}, {"語1", "語2", "語3"}},
    {"EmptyFirstPage", {}, 1, true, {}, 1, true, {"api 猫 1"}, {}, {}},
    {"WithoutExamples", {3, 4, 5, 6}, 1, false, numbered("w", 0, 12), 4, false,
     {"api 猫 1", "api 猫 2", "api 猫 3"}, {0.4, 0.4}, {}},
    {"ReachesWantOnSecondPage", {15, 15, 15}, 1, true, numbered("w", 0, 30), 3, false,
     {"api 猫 1", "html 1", "api 猫 2", "html 2"}, {0.3, 0.4, 0.3}, {"語1", "語2"}},
    {"EmptySecondPage", {7}, 1, true, numbered("w", 0, 7), 2, true,
     {"api 猫 1", "html 1", "api 猫 2"}, {0.3, 0.4}, {"語1"}},
};

// The row's name becomes part of the test name, so names must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Portions, ::testing::ValuesIn(PORTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, RecordsPagesInOrderReceived) {
  service.pages({2, 3});
  client->fetch_pages("猫");
  // Records are joined by one line break with none at the end. Page 3 is the empty page that ended
  // the load; it is recorded too, but has no html record. Page 2's slugs start at 2 because page 1
  // held two.
  const std::string expected = "--- api page 1 ---\n" + api_body(2) + "\n" +
                               "--- html page 1 ---\n" + html_body("語1") + "\n" +
                               "--- api page 2 ---\n" + api_body(3, 2) + "\n" +
                               "--- html page 2 ---\n" + html_body("語2") + "\n" +
                               "--- api page 3 ---\n" + EMPTY_PAGE;
  EXPECT_EQ(client->last_json(), expected);

  // A further load of the same search adds to the record; a new search starts it afresh.
  client->fetch_pages("猫", 3);
  EXPECT_EQ(client->last_json(), expected + "\n--- api page 3 ---\n" + EMPTY_PAGE);
  client->reset();
  EXPECT_EQ(client->last_json(), "");
  // Asking for page 2 directly shows that the record names the page requested, not a running
  // number.
  client->words("猫", 2);
  EXPECT_EQ(client->last_json(), "--- api page 2 ---\n" + api_body(3, 2));
}

TEST_F(ClientTest, SendsQueryInOrderAndDefaultHeaders) {
  service.pages({1});
  client->fetch_pages("猫 &=", 1);
  auto targets = service.targets();
  // One entry is short of a full portion, so the requests are API page 1, search page 1 and the
  // empty API page 2. The header loop below therefore covers both kinds of request.
  ASSERT_EQ(targets.size(), 3u);
  // In the query a space becomes "+", while "&" and "=" are escaped so that they cannot split the
  // parameters. In the path of a search page a space becomes %20 instead.
  EXPECT_EQ(targets[0], "/api/v1/search/words?keyword=%E7%8C%AB+%26%3D&page=1");
  for (const auto& headers : service.headers()) {
    auto header = [&](const char* name) {
      auto it = headers.find(name);
      // A missing header yields a visible text, so the comparison fails with a clear message and
      // end() is not dereferenced.
      return it == headers.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(header("User-Agent"), UA);
    EXPECT_EQ(header("Accept-Language"), "ja,en;q=0.8");
  }
  EXPECT_EQ(client->api_url(), service.fake.origin() + "/api/v1/search/words");
}

// Sends no request. The expected values in PORTION_CASES rest on the two limits checked here, so
// changing a limit means working out those rows again.
TEST(ClientDefaults, ServiceOriginAndConstants) {
  VelmoriClient client;
  EXPECT_EQ(client.api_url(), std::string(build_config::SERVICE_ORIGIN) + "/api/v1/search/words");
  EXPECT_EQ(VelmoriClient::PAGE_WANT, 20);
  EXPECT_EQ(VelmoriClient::MAX_PAGES, 3);
  EXPECT_EQ(std::string(UA),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/128.0 Safari/537.36");
}

struct ApiCase {
  const char* name;
  std::string body;
  int entries;          // -1: the page fails
  std::string failure;  // describe_failure of the failure, or its kind alone when it ends in ':'
};

void PrintTo(const ApiCase& c, std::ostream* os) { *os << c.name; }

class ApiPages : public ClientTest, public ::testing::WithParamInterface<ApiCase> {};

// A row with entries of 0 or more expects a normal return, and -1 an exception. Rows with -1 must
// fill in failure, because back() on an empty string is undefined.
TEST_P(ApiPages, ReadsMetaAndData) {
  const auto& c = GetParam();
  service.api(1, {200, c.body, ""});
  if (c.entries >= 0) {
    EXPECT_EQ(client->words("猫").size(), static_cast<std::size_t>(c.entries));
  } else {
    try {
      client->words("猫");
      // Does not throw, so the handler below is skipped and the check of the record still runs.
      ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
      std::string described = describe_failure(e);
      if (c.failure.back() == ':')
        EXPECT_EQ(described.substr(0, c.failure.size()), c.failure) << described;
      else
        EXPECT_EQ(described, c.failure);
    }
  }
  // Recorded before it was read, whatever it held.
  EXPECT_EQ(client->last_json(), "--- api page 1 ---\n" + c.body);
}

// LABEL and ONE must stay above API_CASES: objects in one file are initialised from top to bottom,
// and the rows are built from both.
const std::string LABEL = build_config::SERVICE_LABEL;
const std::string ONE = R"([{"slug": "猫"}])";

// The status is read from meta inside the JSON, apart from the HTTP status, which is 200 in these
// rows. Absent or null passes, and so does 200.0, since it compares equal as a number; the text
// "200" and false fail, and the message shows the value as JSON, quotes included. Absent or null
// data means no entries, but data of another type, or one element that is not an object, fails the
// whole page.
const ApiCase API_CASES[] = {
    {"NoMeta", R"({"data": )" + ONE + "}", 1, ""},
    {"NullMeta", R"({"meta": null, "data": )" + ONE + "}", 1, ""},
    {"EmptyMeta", R"({"meta": {}, "data": )" + ONE + "}", 1, ""},
    {"MetaWithoutStatus", R"({"meta": {"x": 1}, "data": )" + ONE + "}", 1, ""},
    {"NullStatus", R"({"meta": {"status": null}, "data": )" + ONE + "}", 1, ""},
    {"Status200", R"({"meta": {"status": 200}, "data": )" + ONE + "}", 1, ""},
    {"Status200Float", R"({"meta": {"status": 200.0}, "data": )" + ONE + "}", 1, ""},
    {"NoData", R"({"meta": {"status": 200}})", 0, ""},
    {"NullData", R"({"meta": {"status": 200}, "data": null})", 0, ""},
    {"EmptyData", R"({"data": []})", 0, ""},
    {"Status404", R"({"meta": {"status": 404}, "data": )" + ONE + "}", -1,
     "ServiceError: " + LABEL + " が status=404 を返しました。"},
    {"StatusAsText", R"({"meta": {"status": "200"}})", -1,
     "ServiceError: " + LABEL + " が status=\"200\" を返しました。"},
    {"StatusFalse", R"({"meta": {"status": false}})", -1,
     "ServiceError: " + LABEL + " が status=false を返しました。"},
    {"NotJson", "<html>busy</html>", -1, "JSONDecodeError:"},
    {"JsonButNoObject", "[1, 2]", -1, "ResponseError:"},
    {"DataNotAList", R"({"data": {"slug": "猫"}})", -1, "ResponseError:"},
    {"EntryNotAnObject", R"({"data": [{"slug": "猫"}, 3]})", -1, "ResponseError:"},
    {"MetaNotAnObject", R"({"meta": [404], "data": []})", -1, "ResponseError:"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApiPages, ::testing::ValuesIn(API_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// An HTTP error status is thrown before anything is recorded, unlike a bad body sent with status
// 200, which does reach the record.
TEST_F(ClientTest, ErrorStatusIsAFailureAndNotRecorded) {
  service.api(1, {503, "down", "text/plain"});
  try {
    client->fetch_pages("猫");
    ADD_FAILURE() << "no failure";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), "HTTPError");
    EXPECT_EQ(e.status(), 503);
  }
  EXPECT_EQ(client->last_json(), "");
}

TEST_F(ClientTest, FailureOnSecondPageDropsPortionKeepsRecord) {
  service.pages({5});
  service.api(2, {200, R"({"meta": {"status": 500}})", ""});
  // Page 1 gave 5 of the 20 wanted entries, so page 2 is asked for and its meta status fails the
  // call. The caller gets no entries at all, yet page 1 and the failing body stay in the record.
  EXPECT_THROW(client->fetch_pages("猫"), VelmoriError);
  EXPECT_EQ(client->last_json(), "--- api page 1 ---\n" + api_body(5) + "\n--- html page 1 ---\n" +
                                     html_body("語1") + "\n--- api page 2 ---\n" +
                                     R"({"meta": {"status": 500}})");
}

// A failed search page costs its examples but not the entries: the load goes on through page 3 and
// returns all six.
TEST_F(ClientTest, SearchPageFailuresBecomeTheExampleError) {
  service.pages({2, 2, 2});
  service.html(1, {500, "oops", "text/plain"});
  service.html(3, {404, "gone", "text/plain"});
  FetchResult result = client->fetch_pages("猫");
  EXPECT_EQ(slugs(result.entries), numbered("w", 0, 6));
  EXPECT_EQ(keys(result.blocks), std::vector<std::string>{"語2"});
  // The last failure wins; the good page in between does not clear it.
  EXPECT_EQ(result.example_error.rfind("HTTPError: 404", 0), 0u) << result.example_error;
  EXPECT_EQ(result.next_page, 4);
  // Failed search pages leave no record.
  std::string record = client->last_json();
  EXPECT_EQ(record.find("--- html page 1 ---"), std::string::npos);
  EXPECT_NE(record.find("--- html page 2 ---"), std::string::npos);
  EXPECT_EQ(record.find("--- html page 3 ---"), std::string::npos);
}

TEST_F(ClientTest, GoodPageAfterFailedOneKeepsError) {
  // Page 3 is an empty API page, so no third search page is requested that could replace the error
  // from page 1.
  service.pages({2, 2});
  service.html(1, {502, "bad gateway", "text/plain"});
  FetchResult result = client->fetch_pages("猫");
  EXPECT_EQ(keys(result.blocks), std::vector<std::string>{"語2"});
  EXPECT_EQ(result.example_error.rfind("HTTPError: 502", 0), 0u) << result.example_error;
}

TEST_F(ClientTest, SearchPageUrlEncoding) {
  const struct {
    std::string keyword;
    int page;
    std::string target;
  } cases[] = {
      {"猫", 1, "/search/%E7%8C%AB"},
      {"猫", 2, "/search/%E7%8C%AB?page=2"},
      {"a b/c", 3, "/search/a%20b%2Fc?page=3"},
      {"Az09_.-~", 1, "/search/Az09_.-~"},
      {"#?%+&=:@!'()*,;", 1, "/search/%23%3F%25%2B%26%3D%3A%40%21%27%28%29%2A%2C%3B"},
      {"\"食べる\"", 1, "/search/%22%E9%A3%9F%E3%81%B9%E3%82%8B%22"},
  };
  // No replies are stored, so each call gets the page without blocks; just the address matters.
  // Each call makes one request, which lets the targets be compared by index.
  for (const auto& c : cases) client->html_page(c.keyword, c.page);
  auto targets = service.targets();
  ASSERT_EQ(targets.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(targets[i], cases[i].target);
}

// Shift_JIS and EUC-JP labels are followed. A missing label, ISO-8859-1 or Latin-1 must still give
// the right text for a UTF-8 body, so those labels cannot be taken at their word.
TEST_F(ClientTest, SearchPageCharsets) {
  const std::string page = read_text_file(std::string(VELMORI_FIXTURES_DIR) + "/neko.search1.html");
  const auto expected = parse_word_page(page);
  ASSERT_EQ(keys(expected), (std::vector<std::string>{"猫", "猫", "子猫"}));
  const struct {
    const char* type;
    std::string body;
  } cases[] = {
      {"text/html; charset=Shift_JIS", encode_as(page, "Shift_JIS")},
      {"text/html; charset=EUC-JP", encode_as(page, "EUC-JP")},
      {"text/html", page},
      {"text/html; charset=ISO-8859-1", page},
      {"text/html; charset=Latin-1", page},
      {"text/html; charset=UTF-8", page},
  };
  for (const auto& c : cases) {
    service.html(1, {200, c.body, c.type});
    // Clears the previous row's record, since the checks below expect the record to start with
    // this reply.
    client->reset();
    auto blocks = client->html_page("猫");
    // A fatal check, because equal key lists also prove equal lengths, which the indexing below
    // needs.
    ASSERT_EQ(keys(blocks), keys(expected)) << c.type;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(blocks[i].senses.size(), expected[i].senses.size()) << c.type;
      for (std::size_t j = 0; j < blocks[i].senses.size(); ++j) {
        EXPECT_EQ(blocks[i].senses[j].def, expected[i].senses[j].def) << c.type;
        EXPECT_EQ(blocks[i].senses[j].examples, expected[i].senses[j].examples) << c.type;
      }
    }
    // The record holds the decoded text.
    std::string record = client->last_json();
    EXPECT_EQ(record.rfind("--- html page 1 ---\n<!DOCTYPE html>", 0), 0u) << c.type;
    EXPECT_NE(record.find("ジョン"), std::string::npos) << c.type;
  }
}

TEST_F(ClientTest, InvalidBytesBecomeReplacementCharacters) {
  // One replacement character per bad byte is expected: one for ff, which never occurs in UTF-8,
  // and two for e7 8c, the start of a three-byte character cut off by the tag.
  service.html(2, {200, "<p>\xff\xe7\x8c</p>", "text/html"});
  client->html_page("猫", 2);
  EXPECT_EQ(client->last_json(), "--- html page 2 ---\n<p>\uFFFD\uFFFD\uFFFD</p>");
}

// Called directly, html_page throws; it is fetch_pages that turns the same failure into
// example_error.
TEST_F(ClientTest, SearchPageFailureStatus) {
  service.html(1, {404, "missing", "text/html"});
  EXPECT_THROW(client->html_page("猫"), HttpError);
  EXPECT_EQ(client->last_json(), "");
}

TEST_F(ClientTest, RecordReadWhileAPortionLoads) {
  service.pages({3, 3, 3});
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  // Until join, seen belongs to this thread alone; the main thread touches it again only
  // afterwards. Storing a snapshot just when it differs from the last keeps the list short.
  std::thread reader([&] {
    while (!done.load()) {
      std::string snapshot = client->last_json();
      if (seen.empty() || seen.back() != snapshot) seen.push_back(std::move(snapshot));
      std::this_thread::yield();
    }
  });
  FetchResult result = client->fetch_pages("猫");
  done = true;
  reader.join();
  // Ensures that seen is not empty and that its last element is the complete record.
  seen.push_back(client->last_json());

  const std::string final_text = seen.back();
  EXPECT_EQ(result.entries.size(), 9u);
  // Every snapshot is a run of whole records: a prefix of the final text that ends where
  // a record ends.
  for (const auto& snapshot : seen) {
    ASSERT_EQ(final_text.compare(0, snapshot.size(), snapshot), 0) << snapshot;
    if (snapshot.empty() || snapshot.size() == final_text.size()) continue;
    // A longer text must go on with the line break and the opening of the next header. A snapshot
    // cut inside a body would fail here.
    EXPECT_EQ(final_text.compare(snapshot.size(), 5, "\n--- "), 0) << snapshot;
  }
}

}  // namespace

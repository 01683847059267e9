// Faults of the dictionary service as the client meets them: bodies cut short, a service
// that never answers, broken or oversized bodies, odd charsets and bad redirects. A fault of
// an API page fails the load with a clear message and records nothing of that page; a fault
// of a search page becomes the example error and the entries still come back.
#include "dictionary/client.h"

#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace {

using Handler = FakeHandler;

const std::string ONE_ENTRY = R"({"meta": {"status": 200}, "data": [{"slug": "猫"}]})";
const std::string NO_ENTRIES = R"({"meta": {"status": 200}, "data": []})";
const std::string ONE_BLOCK =
    "<div class=\"concept_light\"><div class=\"concept_light-representation\"><span class=\"text\">"
    "猫</span></div><div class=\"meaning-wrapper\"><span class=\"meaning-meaning\">cat</span>"
    "<div class=\"sentence\"><ul><li>猫だ</li></ul><span class=\"english\">A cat.</span></div></div></div>";

// Page 1 as given; every later API page is empty, so a load reads one page with entries.
Handler first_page(Handler page_one) {
  return [page_one](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("page") == "1")
      page_one(req, res);
    else
      res.set_content(NO_ENTRIES, "application/json");
  };
}

// The dictionary service, with one handler for the API and one for the search pages.
class FaultyService {
 public:
  FaultyService() {
    fake.server.Get("/api/v1/search/words", [this](const httplib::Request& req, httplib::Response& res) {
      first_page(handler(api))(req, res);
    });
    fake.server.Get(R"(/search/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      handler(html)(req, res);
    });
    fake.start();
  }
  ~FaultyService() { release(); }

  // Holds the request until the test ends (at most a few seconds): a service that never answers.
  Handler silent() {
    return [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(_mutex);
      _wake.wait_for(lock, 5s, [this] { return _released; });
      res.set_content(ONE_ENTRY, "application/json");
    };
  }
  void release() {
    {
      std::lock_guard lock(_mutex);
      _released = true;
    }
    _wake.notify_all();
  }

  void set_api(Handler h) {
    std::lock_guard lock(_mutex);
    api = std::move(h);
  }
  void set_html(Handler h) {
    std::lock_guard lock(_mutex);
    html = std::move(h);
  }

  FakeServer fake;

 private:
  Handler handler(const Handler& which) {
    std::lock_guard lock(_mutex);
    return which;
  }

  Handler api = reply(ONE_ENTRY);
  Handler html = reply(ONE_BLOCK, "text/html; charset=utf-8");
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _released = false;
};

// The service outlives the client and its kept-alive connection.
class ClientFaultTest : public ::testing::Test {
 protected:
  void TearDown() override {
    service.release();
    client.reset();
  }

  // The load fails: its description, and the record stays as it was.
  std::string load_failure() {
    try {
      client->fetch_pages("猫");
    } catch (const std::exception& e) {
      return describe_failure(e);
    }
    ADD_FAILURE() << "the load did not fail";
    return "";
  }

  FaultyService service;
  std::unique_ptr<VelmoriClient> client =
      std::make_unique<VelmoriClient>(service.fake.origin(), [](double) {}, 300ms);
};

TEST_F(ClientFaultTest, DefaultTimeOutIsTwentyFiveSeconds) {
  EXPECT_EQ(VelmoriClient::TIMEOUT, 25s);
}

struct ApiFault {
  const char* name;
  std::function<Handler(FaultyService&)> handler;
  std::string description_start;
};

void PrintTo(const ApiFault& f, std::ostream* os) { *os << f.name; }

class ApiPageFaults : public ClientFaultTest, public ::testing::WithParamInterface<ApiFault> {};

TEST_P(ApiPageFaults, FailTheLoadAndRecordNothing) {
  service.set_api(GetParam().handler(service));
  const std::string failure = load_failure();
  EXPECT_THAT(failure, StartsWith(GetParam().description_start));
  // A failed request names the page, never its query.
  EXPECT_THAT(failure, Not(HasSubstr("keyword")));
  if (failure.rfind("ConnectionError", 0) == 0 || failure.rfind("Timeout", 0) == 0)
    EXPECT_THAT(failure, HasSubstr(service.fake.origin() + "/api/v1/search/words"));
  if (failure.rfind("JSONDecodeError", 0) == 0)
    EXPECT_THAT(client->last_json(), StartsWith("--- api page 1 ---\n"));  // kept for the report
  else
    EXPECT_EQ(client->last_json(), "");
}

const ApiFault API_FAULTS[] = {
    {"ClosedMidBody", [](FaultyService&) { return cut_short(ONE_ENTRY); }, "ConnectionError: "},
    {"NeverAnswers", [](FaultyService& s) { return s.silent(); }, "Timeout: "},
    {"TruncatedJson", [](FaultyService&) { return reply(R"({"meta": {"status": 200}, "data": [{"slug": "猫")"); },
     "JSONDecodeError: "},
    {"NumberTooLarge", [](FaultyService&) { return reply(R"({"meta": {"status": 1e400}, "data": []})"); },
     "JSONDecodeError: "},
    {"RedirectLoop",
     [](FaultyService&) {
       return [](const httplib::Request& req, httplib::Response& res) {
         res.set_redirect("/api/v1/search/words?keyword=" + req.get_param_value("keyword") + "&page=1", 302);
       };
     },
     "TooManyRedirects: "},
    {"RedirectToFile", [](FaultyService&) { return redirect_to("file:///etc/passwd"); },
     "InvalidURL: Redirect to a file: URL refused"},
    {"RedirectToFtp", [](FaultyService&) { return redirect_to("ftp://127.0.0.1/words", 301); },
     "InvalidURL: Redirect to a ftp: URL refused"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ApiPageFaults, ::testing::ValuesIn(API_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

struct PageFault {
  const char* name;
  std::function<Handler(FaultyService&)> handler;
  std::string example_error_start;
};

void PrintTo(const PageFault& f, std::ostream* os) { *os << f.name; }

class SearchPageFaults : public ClientFaultTest, public ::testing::WithParamInterface<PageFault> {};

TEST_P(SearchPageFaults, BecomeTheExampleError) {
  service.set_html(GetParam().handler(service));
  const FetchResult result = client->fetch_pages("猫");
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_TRUE(result.blocks.empty());
  EXPECT_THAT(result.example_error, StartsWith(GetParam().example_error_start));
  EXPECT_EQ(client->last_json().find("--- html page"), std::string::npos);
}

const PageFault PAGE_FAULTS[] = {
    {"ClosedMidBody", [](FaultyService&) { return cut_short(ONE_BLOCK); }, "ConnectionError: "},
    {"NeverAnswers", [](FaultyService& s) { return s.silent(); }, "Timeout: "},
    {"Status503", [](FaultyService&) { return reply("busy", "text/html", 503); }, "HTTPError: 503 Server Error"},
    {"RedirectLoop",
     [](FaultyService&) {
       return [](const httplib::Request& req, httplib::Response& res) { res.set_redirect(req.path, 307); };
     },
     "TooManyRedirects: "},
    {"RedirectToFile", [](FaultyService&) { return redirect_to("file:///etc/passwd"); },
     "InvalidURL: Redirect to a file: URL refused"},
};

INSTANTIATE_TEST_SUITE_P(Faults, SearchPageFaults, ::testing::ValuesIn(PAGE_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// API bodies are read in the charset they declare; bytes that are not valid there become
// U+FFFD, in the entries and in the record alike.
TEST_F(ClientFaultTest, ApiBodiesAreDecodedAsDeclared) {
  const struct {
    const char* name;
    std::string body;
    std::string type;
    std::string slug;
  } cases[] = {
      {"invalid UTF-8", "{\"data\": [{\"slug\": \"\xe7\x8c\xff\"}]}", "application/json", "\uFFFD\uFFFD\uFFFD"},
      {"Shift_JIS", encode_as(R"({"data": [{"slug": "猫"}]})", "Shift_JIS"), "application/json; charset=Shift_JIS", "猫"},
      {"EUC-JP", encode_as(R"({"data": [{"slug": "食べる"}]})", "EUC-JP"), "application/json; charset=EUC-JP", "食べる"},
      {"unknown charset", "{\"data\": [{\"slug\": \"猫\xff\"}]}", "application/json; charset=x-no-such", "猫\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.set_api(reply(c.body, c.type));
    client->reset();
    const auto entries = client->words("猫");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["slug"], c.slug);
    EXPECT_EQ(client->last_json(), "--- api page 1 ---\n{\"data\": [{\"slug\": \"" + c.slug + "\"}]}");
  }
}

TEST_F(ClientFaultTest, SearchPageInUnknownCharsetIsReadAsUtf8) {
  std::string page = ONE_BLOCK;
  page.insert(page.find("A cat."), "\xff");
  service.set_html(reply(page, "text/html; charset=x-no-such"));
  const auto blocks = client->html_page("猫");
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].senses.size(), 1u);
  EXPECT_EQ(blocks[0].senses[0].examples, (std::vector<ExamplePair>{{"猫だ", "\uFFFDA cat."}}));
}

// 30 MB pages stay within what the session accepts: they are read whole, parsed and recorded.
TEST_F(ClientFaultTest, ThirtyMegabytePagesAreReadWhole) {
  const std::size_t size = 30u * 1024u * 1024u;
  const std::string pad(size, 'x');
  // Time enough to move 60 MB on a busy machine.
  client = std::make_unique<VelmoriClient>(service.fake.origin(), [](double) {}, 60s);
  service.set_api(reply(R"({"meta": {"status": 200}, "data": [{"slug": "猫", "pad": ")" + pad + "\"}]}"));
  service.set_html(reply("<html><body><!-- " + pad + " -->" + ONE_BLOCK + "</body></html>", "text/html"));
  const FetchResult result = client->fetch_pages("猫");
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_EQ(result.entries[0]["pad"].get_ref<const std::string&>().size(), size);
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].key, "猫");
  EXPECT_EQ(result.example_error, "");
  EXPECT_GT(client->last_json().size(), 2 * size);
}

}  // namespace

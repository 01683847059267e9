/*
 * Checks an HTTP client session against a fake server in the same process, and its helper
 * functions on hand-made values. A typical test registers handlers that store what arrived in
 * captured locals, starts the server, sends a request and then compares those locals and the
 * response. Expected errors go through failure_of, which turns a thrown HttpError into a value to
 * inspect. RedirectTest keeps its handler and settings in the fixture, so its tests change fields
 * between requests and re-arm the redirect by setting start_hits to 0. Several tests plant a
 * marker such as SECRET and require that the error message lacks it.
 */
#include "dictionary/safe_session.h"

#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

// Runs a request that must fail and hands back the failure.
template <typename F>
HttpError failure_of(F&& request) {
  // Only HttpError is caught here. An exception of another type leaves this helper and fails the
  // test through GoogleTest.
  try {
    request();
  } catch (const HttpError& e) {
    return e;
  }
  ADD_FAILURE() << "the request did not fail";
  // A value has to be returned even after the failure is recorded, since ADD_FAILURE does not stop
  // the function. The kind "none" then makes the caller's own kind check fail too.
  return HttpError("none", "");
}

// The session dies before the server: httplib's stop() waits while a kept-alive client lives.
struct SafeSessionTest : ::testing::Test {
  FakeServer server;
  std::unique_ptr<SafeSession> session = std::make_unique<SafeSession>();

  // Resetting an already empty pointer does nothing, so a test may drop the session itself before
  // this runs.
  void TearDown() override { session.reset(); }
};

// ---- requests -------------------------------------------------------------

TEST_F(SafeSessionTest, GetSendsQueryInGivenOrderFormEncoded) {
  // This receives the raw request target, before the server decodes it, so the comparison below is
  // on the escaped text that was sent.
  std::string target;
  server.server.Get("/search", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("ok", "text/plain");
  });
  server.start();
  // The names are not in alphabetical order, so a container that sorted them would fail the test.
  // In form encoding a space becomes "+", a literal "+" becomes %2B, the three UTF-8 bytes of 猫
  // become three escapes, and "~._-" stay as they are.
  HttpResponse r = session->get(server.origin() + "/search",
                                {{"zeta", "猫 x"}, {"alpha", "a&b=c"}, {"mid", "~._-+/"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.url, server.origin() + "/search?zeta=%E7%8C%AB+x&alpha=a%26b%3Dc&mid=~._-%2B%2F");
  EXPECT_EQ(target, "/search?zeta=%E7%8C%AB+x&alpha=a%26b%3Dc&mid=~._-%2B%2F");
}

TEST_F(SafeSessionTest, UrlIsMadeSafeAndQueryAppended) {
  std::vector<std::string> targets;
  server.server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    targets.push_back(req.target);
    res.set_content("ok", "text/plain");
  });
  server.start();
  // The fragment is cut off before the query is added, and because the URL already has a "?", the
  // new field is joined with "&". Appending to the raw string would have put q=x inside the
  // fragment.
  session->get(server.origin() + "/p?page=2#top", {{"q", "x"}});
  // A space written in the URL itself becomes %20, unlike the "+" that a space in a query field
  // turns into.
  session->get(server.origin() + "/検索/猫 x");
  session->get(server.origin() + "/plain?q=a b", {{"k", "v"}});
  EXPECT_THAT(targets, ::testing::ElementsAre("/p?page=2&q=x", "/%E6%A4%9C%E7%B4%A2/%E7%8C%AB%20x",
                                              "/plain?q=a%20b&k=v"));
}

TEST_F(SafeSessionTest, PostSendsFormFieldsInOrderWithRepeatedName) {
  std::string body, content_type, target;
  server.server.Post("/v2/translate", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    content_type = req.get_header_value("Content-Type");
    target = req.target;
    res.set_content("{}", "application/json");
  });
  server.start();
  // The second argument goes into the URL's query and the third into the body. Three fields share
  // the name "text", so a map with unique keys could not hold this form.
  HttpResponse r = session->post(server.origin() + "/v2/translate", {{"key", "k 1"}},
                                 {{"text", "one"}, {"text", "two words"}, {"text", "три"}, {"source_lang", "EN"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body, "text=one&text=two+words&text=%D1%82%D1%80%D0%B8&source_lang=EN");
  EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(target, "/v2/translate?key=k+1");
}

TEST_F(SafeSessionTest, LargePostBodyIsSentWithoutWaitingForContinue) {
  std::string body;
  // A missing header reads as an empty string, so the start value must differ from it. Otherwise
  // the last check would also pass if the handler had never run.
  std::string expect = "<unset>";
  server.server.Post("/big", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    expect = req.get_header_value("Expect");
    res.set_content("ok", "text/plain");
  });
  server.start();
  // Some HTTP clients announce a larger body with "Expect: 100-continue" and hold it back until
  // the server answers. The 5000 characters make the body 5002 bytes with "q=" in front.
  std::string long_text(5000, 'a');
  session->post(server.origin() + "/big", {}, {{"q", long_text}});
  EXPECT_EQ(body, "q=" + long_text);
  EXPECT_EQ(expect, "");
}

TEST_F(SafeSessionTest, DefaultHeadersAndPerRequestHeaders) {
  httplib::Headers seen;
  server.server.Get("/h", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.headers;
    res.set_content("ok", "text/plain");
  });
  server.start();
  session.reset();
  session = std::make_unique<SafeSession>(Fields{{"User-Agent", "UA/1"}, {"X-Default", "d"}});
  // Looks in the headers of the latest request, since the handler overwrites seen each time. The
  // lookup ignores letter case and returns one entry even if a name was sent twice, which is why
  // the count is checked separately.
  auto header = [&](const std::string& name) {
    auto it = seen.find(name);
    return it == seen.end() ? std::string("<absent>") : it->second;
  };

  // The override is spelled in lower case while the default is "X-Default". It must replace the
  // default and not travel beside it, hence the expected count of 1.
  session->get(server.origin() + "/h", {}, {{"x-default", "override"}, {"X-Extra", "e"}});
  EXPECT_EQ(seen.count("X-Default"), 1u);
  EXPECT_EQ(header("User-Agent"), "UA/1");
  EXPECT_EQ(header("X-Default"), "override");
  EXPECT_EQ(header("X-Extra"), "e");

  // The override was for that request only; set_default_header replaces by name.
  session->set_default_header("user-agent", "UA/2");
  session->get(server.origin() + "/h");
  EXPECT_EQ(header("X-Default"), "d");
  EXPECT_EQ(header("X-Extra"), "<absent>");
  EXPECT_EQ(header("User-Agent"), "UA/2");
}

TEST_F(SafeSessionTest, ConnectionIsKeptAliveBetweenRequests) {
  std::vector<int> ports;
  // The remote port is the client's end of the TCP connection. The same port in three requests
  // means that one connection carried them all, including the switch from GET to POST and back.
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    ports.push_back(req.remote_port);
    res.set_content("ok", "text/plain");
  };
  server.server.Get("/k", record);
  server.server.Post("/k", record);
  server.start();
  session->get(server.origin() + "/k");
  session->post(server.origin() + "/k", {}, {{"a", "b"}});
  session->get(server.origin() + "/k");
  // This must stop the test on a mismatch, because the next lines index into the vector.
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
}

// ---- responses ------------------------------------------------------------

struct CharsetCase {
  // The label as the server sends it. The fields after it hold the raw body bytes, the charset
  // name expected from the label, and the body expected once decoded to UTF-8.
  const char* content_type;
  std::string body;
  const char* charset;
  std::string text;
};

// Decoding happens in text(), while body keeps the received bytes. The charset name is taken
// without its quotes and in lower case, and is empty when the header has none. A byte that is
// invalid in UTF-8, such as 0xFF after "ok", turns into U+FFFD and does not fail the call.
TEST_F(SafeSessionTest, ResponseCharsetAndText) {
  static const std::vector<CharsetCase> cases = {
      {"text/html; charset=Shift_JIS", "\x94\x4c", "shift_jis", "猫"},
      {"text/plain; charset=windows-1251", "\xea\xee\xf2", "windows-1251", "кот"},
      // A Latin-1 label is taken as UTF-8: servers say it when they mean nothing.
      {"text/plain; charset=ISO-8859-1", "caf\xc3\xa9", "iso-8859-1", "café"},
      {"text/plain;charset=\"Latin-1\"", "\xc3\xa9", "latin-1", "é"},
      {"text/plain", "ok\xff", "", "ok\xEF\xBF\xBD"},
      {"application/json; Charset=UTF-8; q=1", "{}", "utf-8", "{}"},
  };
  server.server.Get(R"(/ct/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    // The number in the path selects the row, so /ct/0 serves the Shift_JIS case. With at(), a
    // number past the end throws instead of reading outside the table.
    const CharsetCase& c = cases.at(std::stoul(req.matches[1]));
    res.set_content(c.body, c.content_type);
  });
  server.start();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].content_type);
    HttpResponse r = session->get(server.origin() + "/ct/" + std::to_string(i));
    EXPECT_EQ(r.body, cases[i].body);
    EXPECT_EQ(r.charset, cases[i].charset);
    EXPECT_EQ(r.text(), cases[i].text);
  }
}

TEST(HttpResponseTest, JsonKeepsMemberOrderAndFailsAsJsonDecodeError) {
  HttpResponse r;
  // "zeta" stands before "alpha", so a JSON object that sorts its keys would print them the other
  // way round.
  r.body = R"({"zeta": 1, "alpha": ["猫"]})";
  EXPECT_EQ(r.json().dump(), R"({"zeta":1,"alpha":["猫"]})");

  r.body = "<html>not json</html>";
  try {
    r.json();
    ADD_FAILURE() << "no failure";
  } catch (const VelmoriError& e) {
    EXPECT_EQ(e.kind(), "JSONDecodeError");
    // This text belongs to the JSON library's own messages, so its absence shows that the
    // library's wording is not passed on.
    EXPECT_THAT(e.what(), Not(HasSubstr("json.exception")));
  }
}

// A body that fails to read is never quoted: it may echo what the request carried (a key).
// The failure says where the reader stopped.
TEST(HttpResponseTest, JsonFailureSaysWhereNotWhat) {
  const struct {
    std::string body;
    std::string where;  // empty: no position to give
    // Text that must not turn up in the message, mostly a piece of the body.
    std::string never;
  } cases[] = {
      {R"({"data": {"text": "AIzaSyD-PROBEKEY0123)", "line 1, column 40", "PROBEKEY"},
      {"{\"a\": 1,\n \"b\": PROBEKEYWORD}", "line 2, column 7", "PROBE"},
      {"[1, 2]\n\n  SECRETTAIL", "line 3, column 3", "SECRET"},
      {R"({"n": 1e99999})", "", "99999"},
      {"", "line 1, column 1", "last read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    HttpResponse r;
    r.body = c.body;
    try {
      r.json();
      ADD_FAILURE() << "no failure";
    } catch (const VelmoriError& e) {
      EXPECT_EQ(e.kind(), "JSONDecodeError");
      EXPECT_THAT(e.what(), Not(HasSubstr(c.never)));
      EXPECT_THAT(e.what(), Not(HasSubstr("last read")));
      if (!c.where.empty()) {
        EXPECT_THAT(e.what(), HasSubstr(c.where));
      }
    }
  }
}

TEST(HttpResponseTest, HeaderLookupIgnoresLetterCase) {
  HttpResponse r;
  // Two entries differ only in letter case. The lookup returns the first one, so the answer for
  // "X-A" is "1" and not "2".
  r.headers = {{"content-type", "text/plain"}, {"X-A", "1"}, {"x-a", "2"}};
  EXPECT_EQ(r.header("Content-Type"), "text/plain");
  EXPECT_EQ(r.header("X-A"), "1");
  EXPECT_EQ(r.header("Missing"), "");
}

TEST(HttpResponseTest, RaiseForStatusLeavesQueryOut) {
  HttpResponse r;
  r.url = "http://host:81/path/x?key=SECRET&q=1";
  r.status = 200;
  EXPECT_NO_THROW(raise_for_status(r));
  // 399 is the last status below the error range. 400 in the table below is the first that throws,
  // and 503 shows that the wording changes from Client to Server.
  r.status = 399;
  EXPECT_NO_THROW(raise_for_status(r));

  struct Case {
    long status;
    const char* message;
  };
  for (const Case& c : {Case{404, "404 Client Error for url: http://host:81/path/x"},
                        Case{400, "400 Client Error for url: http://host:81/path/x"},
                        Case{503, "503 Server Error for url: http://host:81/path/x"}}) {
    r.status = c.status;
    // The message holds the URL up to the "?", with host, port and path kept, so the key in the
    // query does not reach it.
    HttpError e = failure_of([&] { raise_for_status(r); });
    EXPECT_EQ(e.kind(), "HTTPError");
    EXPECT_EQ(e.status(), c.status);
    EXPECT_STREQ(e.what(), c.message);
  }
}

TEST_F(SafeSessionTest, ErrorStatusIsAResponseUntilRaised) {
  server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  server.start();
  // get() returns normally for a 404 and keeps its body. It becomes an exception only when the
  // caller passes the response to raise_for_status.
  HttpResponse r = session->get(server.origin() + "/missing", {{"key", "SECRET"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "nope");
  HttpError e = failure_of([&] { raise_for_status(r); });
  EXPECT_EQ(std::string(e.what()), "404 Client Error for url: " + server.origin() + "/missing");
}

// ---- failures -------------------------------------------------------------

TEST_F(SafeSessionTest, TimeoutFailsWithTimeout) {
  server.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(800ms);
    res.set_content("late", "text/plain");
  });
  server.start();
  // The last argument is the time limit for this request. The handler sleeps four times as long,
  // so a slow machine does not turn the timeout into a success.
  HttpError e = failure_of([&] { session->get(server.origin() + "/slow", {{"key", "SECRET"}}, {}, 200ms); });
  EXPECT_EQ(e.kind(), "Timeout");
  EXPECT_THAT(e.what(), HasSubstr(server.origin() + "/slow"));
  EXPECT_THAT(e.what(), Not(HasSubstr("SECRET")));
}

TEST_F(SafeSessionTest, RefusedConnectionHasReadableMessage) {
  server.start();
  // Starting and then stopping the server yields an address where nothing listens any more. The
  // origin is copied while the server still runs.
  std::string origin = server.origin();
  server.stop();
  HttpError e = failure_of([&] {
    // Both the query value and the header value begin with SECRET, so one check on the message
    // covers the two places.
    session->post(origin + "/translate", {{"key", "SECRETQ"}}, {{"q", "x"}},
                  {{"Authorization", "DeepL-Auth-Key SECRETH"}});
  });
  EXPECT_EQ(e.kind(), "ConnectionError");
  EXPECT_THAT(e.what(), HasSubstr(origin + "/translate"));
  EXPECT_THAT(e.what(), Not(HasSubstr("SECRET")));
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(describe_failure(e).rfind("ConnectionError: ", 0), 0u);
}

TEST_F(SafeSessionTest, BodyAboveTheLimitFails) {
  server.server.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  server.server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    // A chunked reply does not announce its length, so the limit has to be applied while the data
    // arrives. Eight pieces of 700 bytes make 5600, and the second piece already passes 1000.
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      std::string piece(700, 'y');
      for (int i = 0; i < 8; ++i) sink.write(piece.data(), piece.size());
      sink.done();
      return true;
    });
  });
  server.server.Get("/fits", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1000, 'z'), "text/plain");
  });
  server.start();
  session->set_max_body(1000);
  for (const char* path : {"/sized", "/chunked"}) {
    SCOPED_TRACE(path);
    HttpError e = failure_of([&] { session->get(server.origin() + path); });
    EXPECT_EQ(e.kind(), "ConnectionError");
    EXPECT_THAT(e.what(), HasSubstr("larger than 1000 bytes"));
  }
  // A body of exactly 1000 bytes is accepted, so the limit is inclusive. The same session is used
  // again after two failed requests.
  EXPECT_EQ(session->get(server.origin() + "/fits").body.size(), 1000u);
}

TEST_F(SafeSessionTest, BadUrlsAndHeadersFailBeforeSending) {
  server.start();
  // The four URLs cover two schemes other than HTTP, a missing scheme and an empty host.
  for (const std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "no-scheme/path", "http:///path"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failure_of([&] { session->get(url); }).kind(), "InvalidURL");
  }
  // A line break inside a header value would end that header and begin another, here X-Evil. The
  // value is refused and is not quoted in the message.
  HttpError e = failure_of([&] { session->get(server.origin() + "/", {}, {{"X-Key", "SECRET\r\nX-Evil: 1"}}); });
  EXPECT_EQ(e.kind(), "InvalidHeader");
  EXPECT_THAT(e.what(), Not(HasSubstr("SECRET")));
}

// ---- redirects ------------------------------------------------------------

// A fake that answers "/start" once with a redirect to `location` and records
// every other request it gets.
struct RedirectTest : SafeSessionTest {
  std::string location;
  // The handler reads this and the neighbouring settings without a lock, so a test changes them
  // only between requests.
  bool send_location = true;
  int redirect_status = 302;
  std::atomic<int> start_hits{0};
  // Held while the handler appends to seen and replaces last_headers, as the server may run
  // handlers on different threads.
  std::mutex mutex;
  std::vector<std::string> seen;  // "METHOD target body"
  httplib::Headers last_headers;

  void SetUp() override {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      // The redirect is given for the first request to /a/b only. The path is compared without its
      // query, and the counter moves only when the path matches. A target that leads back to /a/b
      // therefore lands on the second hit and does not loop.
      if (req.path == "/a/b" && start_hits++ == 0) {
        res.status = redirect_status;
        if (send_location) res.set_header("Location", location);
        // This body marks a redirect answer that was not followed, whereas "landed" marks the end
        // of a chain.
        res.set_content("stay", "text/plain");
        return;
      }
      std::lock_guard lock(mutex);
      // A request without a body leaves a space at the end of the entry, which is why the expected
      // strings for GET end in one.
      seen.push_back(req.method + " " + req.target + " " + req.body);
      last_headers = req.headers;
      res.set_content("landed", "text/plain");
    };
    server.server.Get(".*", handler);
    server.server.Post(".*", handler);
    server.start();
  }
  // The x=1 query lets tests see whether the start URL's query was kept, dropped or shown in a
  // message.
  std::string start_url() const { return server.origin() + "/a/b?x=1"; }
};

struct TargetCase {
  const char* name;
  std::string location;
  std::string requested;  // "METHOD target body" at the end of the chain
};

TEST_F(RedirectTest, LocationIsRepairedAndResolved) {
  const std::string port = std::to_string(server.port());
  // Relative targets are resolved against /a/b?x=1. "next" replaces the last segment and gives
  // /a/next, "../up" climbs one level to /up, and "?only=1" keeps the path. A bare fragment asks
  // for the whole start URL again. Bytes that are not UTF-8 are read as Latin-1 before escaping,
  // so 0xE9 becomes %C3%A9.
  const std::vector<TargetCase> cases = {
      {"raw UTF-8 path and query", "/検索/猫?q=犬 x", "GET /%E6%A4%9C%E7%B4%A2/%E7%8C%AB?q=%E7%8A%AC%20x "},
      {"bytes that are not UTF-8", "/caf\xe9?q=\xe9", "GET /caf%C3%A9?q=%C3%A9 "},
      {"safe target unchanged but fragment", "/ok/%E7%8C%AB;p=1?a=b&c=%20?#frag", "GET /ok/%E7%8C%AB;p=1?a=b&c=%20? "},
      {"relative path", "next", "GET /a/next "},
      {"relative with dots", "../up?y=2", "GET /up?y=2 "},
      {"query only", "?only=1", "GET /a/b?only=1 "},
      {"fragment only", "#frag", "GET /a/b?x=1 "},
      {"scheme-relative", "//127.0.0.1:" + port + "/proto", "GET /proto "},
      {"absolute", "http://127.0.0.1:" + port + "/full", "GET /full "},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the second case would get "landed" at once and no redirect would be tested.
    // Clearing seen lets the comparison below demand exactly one further request.
    start_hits = 0;
    seen.clear();
    location = c.location;
    HttpResponse r = session->get(start_url());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "landed");
    EXPECT_EQ(seen, std::vector<std::string>{c.requested});
  }
}

TEST_F(RedirectTest, MethodAfterRedirectStatus) {
  struct Case {
    int status;
    std::string requested;
  };
  static const std::vector<Case> cases = {
      {301, "GET /land "},
      {302, "GET /land "},
      {303, "GET /land "},
      {307, "POST /land a=1&a=2"},
      {308, "POST /land a=1&a=2"},
  };
  location = "/land";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    start_hits = 0;
    seen.clear();
    redirect_status = c.status;
    // After 301, 302 and 303 the POST continues as a GET without its body. After 307 and 308 it is
    // repeated with the same form, repeated names included.
    session->post(server.origin() + "/a/b", {}, {{"a", "1"}, {"a", "2"}});
    EXPECT_EQ(seen, std::vector<std::string>{c.requested});
    bool has_form_type = last_headers.count("Content-Type") > 0;
    // The form's Content-Type must go together with the body, so it is present only for 307 and
    // 308.
    EXPECT_EQ(has_form_type, c.status >= 307);
  }
  start_hits = 0;
  seen.clear();
  redirect_status = 303;
  session->get(start_url());
  EXPECT_EQ(seen, std::vector<std::string>{"GET /land "});
}

TEST_F(RedirectTest, ResponseWithoutUsableLocationIsFinal) {
  struct Case {
    const char* name;
    bool send_location;
    std::string location;
    int status;
    bool is_redirect;
  };
  static const std::vector<Case> cases = {
      {"no Location header", false, "", 302, false},
      {"empty Location header", true, "", 302, true},
      {"Location on a status that is no redirect", true, "/elsewhere", 201, false},
  };
  // An empty Location still counts as a redirect for is_redirect, yet there is nothing to follow,
  // so the response itself is returned. In all the cases seen stays empty, since no second request
  // may be made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_hits = 0;
    send_location = c.send_location;
    location = c.location;
    redirect_status = c.status;
    HttpResponse r = session->get(start_url());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, "stay");
    EXPECT_EQ(r.is_redirect, c.is_redirect);
    EXPECT_TRUE(seen.empty());
  }
}

TEST_F(RedirectTest, RedirectOutsideHttpIsRefused) {
  // The upper-case "FILE:" checks that the scheme is compared without regard to case, and
  // "javascript:" is a target without slashes.
  for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x?key=SECRET", "FILE:/etc/hosts",
                             "javascript:alert(1)"}) {
    SCOPED_TRACE(target);
    start_hits = 0;
    location = target;
    HttpError e = failure_of([&] { session->get(start_url()); });
    EXPECT_EQ(e.kind(), "InvalidURL");
    EXPECT_THAT(e.what(), HasSubstr("refused"));
    EXPECT_THAT(e.what(), Not(HasSubstr("SECRET")));
    // The query of the URL that led to the redirect is left out as well, not only the query of the
    // refused target.
    EXPECT_THAT(e.what(), Not(HasSubstr("x=1")));
  }
  EXPECT_TRUE(seen.empty());
}

TEST_F(RedirectTest, HostThatIdnaCannotConvertFailsTheRequest) {
  std::string label;
  // A DNS label may hold at most 63 bytes in its ASCII form. Punycode needs at least one character
  // for each of the 64 letters, besides the "xn--" prefix, so this label cannot fit.
  for (int i = 0; i < 64; ++i) label += "ü";
  location = "http://" + label + ".example/";
  HttpError e = failure_of([&] { session->get(start_url()); });
  EXPECT_EQ(e.kind(), "InvalidURL");
}

TEST_F(SafeSessionTest, RedirectChainStopsAfterThirtyRedirects) {
  std::atomic<int> hits{0};
  // The number at which the chain ends. The handler captures it by reference, so the two halves of
  // the test can set different lengths.
  int last = 0;
  server.server.Get(R"(/loop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    int n = std::stoi(req.matches[1]);
    if (n < last) {
      res.status = 302;
      res.set_header("Location", "/loop/" + std::to_string(n + 1) + "?key=SECRET");
    } else {
      res.set_content("end", "text/plain");
    }
  });
  server.start();

  last = SafeSession::MAX_REDIRECTS;
  HttpResponse r = session->get(server.origin() + "/loop/0");
  EXPECT_EQ(r.body, "end");
  EXPECT_EQ(r.url, server.origin() + "/loop/30?key=SECRET");
  // Thirty redirects lead from /loop/0 to /loop/30, which makes 31 requests with the first one.
  // The final URL still carries its query, as only messages leave it out.
  EXPECT_EQ(hits, 31);

  hits = 0;
  last = 1000;
  HttpError e = failure_of([&] { session->get(server.origin() + "/loop/0"); });
  EXPECT_EQ(e.kind(), "TooManyRedirects");
  EXPECT_THAT(e.what(), Not(HasSubstr("SECRET")));
  // The 31st answer is again a redirect, and the request fails there without asking for /loop/31.
  EXPECT_EQ(hits, 31);
}

TEST_F(SafeSessionTest, AuthorizationStaysWithItsOrigin) {
  FakeServer other;
  std::vector<std::string> auth;
  std::vector<std::string> custom;
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    auth.push_back(req.has_header("Authorization") ? req.get_header_value("Authorization") : "<none>");
    custom.push_back(req.get_header_value("X-Custom"));
    res.set_content("ok", "text/plain");
  };
  other.server.Get("/land", record);
  other.start();
  server.server.Get("/land", record);
  server.server.Get("/away", [&](const httplib::Request&, httplib::Response& res) {
    // This target is an absolute URL on the second server, while /home below uses a relative one
    // and so stays on the first.
    res.set_redirect(other.origin() + "/land", 302);
  });
  server.server.Get("/home", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/land", 307);
  });
  server.start();

  Fields headers = {{"Authorization", "DeepL-Auth-Key k"}, {"X-Custom", "c"}};
  session->get(server.origin() + "/away", {}, headers);
  session->get(server.origin() + "/home", {}, headers);
  // The entries follow the order of the requests, /away and then /home. Authorization is removed
  // on the way to the other origin, while X-Custom is sent to both.
  EXPECT_EQ(auth, (std::vector<std::string>{"<none>", "DeepL-Auth-Key k"}));
  EXPECT_EQ(custom, (std::vector<std::string>{"c", "c"}));

  // A default Authorization header is dropped the same way.
  auth.clear();
  session->set_default_header("Authorization", "Bearer t");
  session->get(server.origin() + "/away");
  EXPECT_EQ(auth, std::vector<std::string>{"<none>"});
  // The second server is a local and is destroyed before TearDown runs. The session may still hold
  // a connection to it, so it has to go first.
  session.reset();
}

// ---- pure functions -------------------------------------------------------

TEST(FixHeaderTextTest, Table) {
  struct Case {
    std::string raw;
    std::string fixed;
  };
  // Valid UTF-8 passes unchanged. Otherwise the bytes are read as Latin-1, where each one becomes
  // the code point of the same value: the cut sequence E7 8C turns into U+00E7 and U+008C, written
  // as C3 A7 C2 8C.
  static const std::vector<Case> cases = {
      {"", ""},
      {"/plain?q=1", "/plain?q=1"},
      {"/検索/猫", "/検索/猫"},
      {"caf\xe9", "caf\xc3\xa9"},
      {"\xe7\x8c", "\xc3\xa7\xc2\x8c"},       // cut UTF-8 sequence
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},  // encoded surrogate is not UTF-8
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},       // overlong form is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(fix_header_text(c.raw), c.fixed) << c.raw;
}

TEST(SafeUrlTest, Table) {
  struct Case {
    const char* name;
    std::string url;
    std::string safe;
  };
  // Only a host with non-ASCII letters is converted, so Example.COM keeps its capitals. A space
  // becomes %20 in the path and in the query alike. Percent signs are left alone, even a lone one
  // as in "100%", so text that is already escaped is not escaped twice. The fragment and an empty
  // query disappear, which leaves "#frag" as an empty string.
  static const std::vector<Case> cases = {
      {"IDNA host, path and query", "http://bücher.example/パス?q=猫 x#frag",
       "http://xn--bcher-kva.example/%E3%83%91%E3%82%B9?q=%E7%8C%AB%20x"},
      {"IDNA host keeps port and user info", "http://u:p@BÜCHER.example:8080/",
       "http://u:p@xn--bcher-kva.example:8080/"},
      {"ideographic full stop separates labels", "https://bücher。example/", "https://xn--bcher-kva.example/"},
      {"ASCII host with port and user info unchanged", "https://User:Pw@Example.COM:8443/a?b=c",
       "https://User:Pw@Example.COM:8443/a?b=c"},
      {"spaces", "http://h/a b?c d", "http://h/a%20b?c%20d"},
      {"question mark kept in query", "http://h/p?a=1?b=2", "http://h/p?a=1?b=2"},
      {"escapes and percent signs kept", "http://h/%E7%8C%AB/100%?x=%2F%", "http://h/%E7%8C%AB/100%?x=%2F%"},
      {"path set", "http://h/:@!$&'()*+,;=-._~", "http://h/:@!$&'()*+,;=-._~"},
      {"query set", "http://h/?=&/:?@!$'()*+,;-._~", "http://h/?=&/:?@!$'()*+,;-._~"},
      {"other ASCII encoded", "http://h/\"<>[]{}|\\^`?\"<>[]{}|\\^`",
       "http://h/%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60?%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60"},
      {"empty query dropped", "http://h/p?", "http://h/p"},
      {"no path", "http://h", "http://h"},
      {"Latin-1 fallback", fix_header_text("/caf\xe9?q=\xe9"), "/caf%C3%A9?q=%C3%A9"},
      {"relative path with query", "/検索/猫?q=1", "/%E6%A4%9C%E7%B4%A2/%E7%8C%AB?q=1"},
      {"relative name", "next page", "next%20page"},
      {"query only", "?only=1", "?only=1"},
      {"fragment only", "#frag", ""},
      {"scheme-relative", "//bücher.example/x", "//xn--bcher-kva.example/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_url(c.url), c.safe) << c.name;
}

TEST(SafeUrlTest, HostThatIdnaRejectsIsInvalidUrl) {
  std::string label;
  for (int i = 0; i < 64; ++i) label += "ü";
  // Here the function is called directly, with a key in the query that the message must not
  // repeat.
  HttpError e = failure_of([&] { safe_url("http://" + label + ".example/?key=SECRET"); });
  EXPECT_EQ(e.kind(), "InvalidURL");
  EXPECT_THAT(e.what(), Not(HasSubstr("SECRET")));
}

TEST(GetRedirectTargetTest, Table) {
  SafeSession session;
  struct Case {
    const char* name;
    bool is_redirect;
    Fields headers;
    // An empty optional means there is nowhere to go. A relative target is repaired but stays
    // relative, since resolving it is not part of this call.
    std::optional<std::string> target;
  };
  static const std::vector<Case> cases = {
      {"repaired target", true, {{"Location", "/検索/\xe7\x8c\xab"}}, "/%E6%A4%9C%E7%B4%A2/%E7%8C%AB"},
      {"header name in any case", true, {{"LOCATION", "http://h/x#f"}}, "http://h/x"},
      {"empty location", true, {{"location", ""}}, std::nullopt},
      {"not a redirect", false, {{"Location", "/x"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    HttpResponse r;
    // The status is the same in all rows, so the answer depends on is_redirect. The last row has a
    // 302 and a Location, yet yields no target.
    r.status = 302;
    r.is_redirect = c.is_redirect;
    r.headers = c.headers;
    EXPECT_EQ(session.get_redirect_target(r), c.target) << c.name;
  }
}

}  // namespace

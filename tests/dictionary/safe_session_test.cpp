#include "dictionary/safe_session.h"

#include "support/fake_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The session dies before the server: httplib's stop() waits while a kept-alive client lives.
struct SessionFixture : ::testing::Test {
  FakeServer server;
  std::unique_ptr<SafeSession> session = std::make_unique<SafeSession>();

  void TearDown() override { session.reset(); }
};

using SafeSessionTest = SessionFixture;

TEST_F(SafeSessionTest, GetSendsQueryInGivenOrderFormEncoded) {
  std::string target;
  server.server.Get("/search", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("ok", "text/plain");
  });
  server.start();
  HttpResponse r = session->get(server.origin() + "/search",
                                {{"zeta", "猫 x"}, {"alpha", "a&b=c"}, {"mid", "~._-+/"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(target, "/search?zeta=%E7%8C%AB+x&alpha=a%26b%3Dc&mid=~._-%2B%2F");
}

TEST_F(SafeSessionTest, GetAppendsQueryToExistingQuery) {
  std::string target;
  server.server.Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("ok", "text/plain");
  });
  server.start();
  session->get(server.origin() + "/p?page=2#top", {{"q", "x"}});
  EXPECT_EQ(target, "/p?page=2&q=x");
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
  HttpResponse r = session->post(server.origin() + "/v2/translate", {{"key", "k 1"}},
                                 {{"text", "one"}, {"text", "two words"}, {"text", "три"}, {"source_lang", "EN"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body, "text=one&text=two+words&text=%D1%82%D1%80%D0%B8&source_lang=EN");
  EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(target, "/v2/translate?key=k+1");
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
  session->get(server.origin() + "/h", {}, {{"x-default", "override"}, {"X-Extra", "e"}});
  EXPECT_EQ(seen.count("X-Default"), 1u);
  auto header = [&](const std::string& name) {
    auto it = seen.find(name);
    return it == seen.end() ? std::string("<absent>") : it->second;
  };
  EXPECT_EQ(header("User-Agent"), "UA/1");
  EXPECT_EQ(header("X-Default"), "override");
  EXPECT_EQ(header("X-Extra"), "e");

  // The override was for that request only.
  session->get(server.origin() + "/h");
  EXPECT_EQ(header("X-Default"), "d");
  EXPECT_EQ(header("X-Extra"), "<absent>");
}

}  // namespace

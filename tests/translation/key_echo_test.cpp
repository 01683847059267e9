// Services that echo the request back: a key they were sent must never come back to the user,
// whole or in part, in the warning or in a failure that the window logs and shows. Short
// "keys" are no secret worth starring, and each engine's messages are only searched for the
// key that engine used.
#include "translation/translator.h"

#include "common/text.h"
#include "support/fake_server.h"
#include "support/key_leak.h"
#include "translation/translation_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A Google key of the usual form and length, and a free-plan DeepL key.
const std::string G = "AIzaSyD-PROBEKEY0123456789abcdefghijkl";
const std::string D = "0f6b3c9e-2d4a-4b8c-9e1f-7a2b3c4d5e6f:fx";

// Every byte as %XX, in upper or lower case hex digits.
std::string every_byte_escaped(const std::string& s, bool lower = false) {
  static const char* UPPER = "0123456789ABCDEF";
  static const char* LOWER = "0123456789abcdef";
  const char* digits = lower ? LOWER : UPPER;
  std::string out;
  for (unsigned char c : s) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// As a form or query value carries it: only the reserved characters escaped.
std::string form_escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += every_byte_escaped(std::string(1, static_cast<char>(c)));
  }
  return out;
}

std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// An origin where nothing listens.
std::string closed_origin() {
  FakeServer gone;
  gone.start();
  return gone.origin();
}

struct EchoCase {
  std::string name;
  std::string engine;
  FakeHandler answer;
  // The exact warning, when the case fixes it; empty: only the secrecy is checked.
  std::string warning = {};
};

// What a translate call gave the user: the warning, and the description of a failure that
// passed out to the window (which shows it and writes it to the log).
struct Outcome {
  std::string warning;
  std::string failure;
};

class KeyEchoTest : public ::testing::Test {
 protected:
  TranslatorConfig config() {
    TranslatorConfig c;
    c.cache_path = cache;
    c.free_origin = c.google_origin = c.deepl_free_origin = c.deepl_origin = host.fake.origin();
    c.pause = [](double) {};
    c.timeout_scale = 0.01;
    return c;
  }

  Outcome run(const std::string& deepl_key, const std::string& google_key, const std::string& engine,
              TranslatorConfig c) {
    std::filesystem::remove(cache);
    Translator t(deepl_key, google_key, engine, std::move(c));
    Outcome out;
    try {
      t.translate_many({"cat"});
    } catch (const std::exception& e) {
      out.failure = describe_failure(e);
    }
    out.warning = t.warning;
    return out;
  }

  EngineHost host;
  TempDir dir;
  std::string cache = dir.file("cache.json");
};

std::vector<EchoCase> echo_cases(const std::string& closed) {
  std::vector<EchoCase> cases;
  const std::string tail = " was the key sent with this request";

  // A plain-text error body is shown up to its 200th code point: the key straddles that cut
  // at every position, and is replaced before the cut.
  const std::string filler_unit = "ж";
  for (std::size_t before = 200 - G.size() - 2; before <= 202; ++before) {
    const std::string filler = repeat(filler_unit, before);
    cases.push_back({"Google 500, key after " + std::to_string(before) + " code points", "google",
                     reply(filler + G + tail, "text/plain", 500),
                     "Google API エラー 500: " + text::cp_cut(filler + "***" + tail, 200)});
  }
  cases.push_back({"Google 400, key in the JSON error message", "google",
                   reply(R"({"error": {"code": 400, "message": "API key not valid: )" + G + "\"}}", "application/json",
                         400),
                   "Google API エラー 400（APIキーが正しくありません）: API key not valid: ***"});
  cases.push_back({"Google 500, the key cut short by the server", "google",
                   reply("key=" + G.substr(0, 20), "text/plain", 500), "Google API エラー 500: key=***"});
  cases.push_back({"Google 500, key escaped byte by byte", "google",
                   reply("GET /v2?key=" + every_byte_escaped(G), "text/plain", 500),
                   "Google API エラー 500: GET /v2?key=***"});
  cases.push_back({"Google 500, key escaped in lower case", "google",
                   reply("key=" + every_byte_escaped(G, true) + "&q=cat", "text/plain", 500),
                   "Google API エラー 500: key=***&q=cat"});
  cases.push_back({"Google 500, key half escaped", "google",
                   reply("key=" + G.substr(0, 19) + every_byte_escaped(G.substr(19)), "text/plain", 500),
                   "Google API エラー 500: key=***"});
  cases.push_back({"Google redirected to a path that holds the key", "google",
                   redirect_to(closed + "/" + G + "/x", 307)});
  cases.push_back({"Google redirected to a path that holds the escaped key", "google",
                   redirect_to(closed + "/" + every_byte_escaped(G), 307)});
  cases.push_back({"DeepL 403 whose body echoes the key", "deepl",
                   reply("DeepL-Auth-Key " + D, "text/plain", 403), "DeepL エラー 403（APIキーが正しくありません）"});
  cases.push_back({"DeepL redirected to a path that holds the form-escaped key", "deepl",
                   redirect_to(closed + "/v2/" + form_escaped(D), 307)});
  cases.push_back({"DeepL answer of another shape echoing the key", "deepl",
                   reply(R"({"auth": ")" + D + "\"}", "application/json")});

  // A status-200 body that ends inside the key: the JSON reader's failure says where it
  // stopped, never what it read.
  const std::vector<std::pair<std::string, std::string>> truncated = {
      {"free", R"([[["uk: )"},
      {"google", R"({"data": {"translations": [{"translatedText": ")"},
      {"deepl", R"({"translations": [{"text": ")"},
  };
  for (const auto& [engine, start] : truncated) {
    const std::string& key = engine == "deepl" ? D : G;
    for (std::size_t cut = 8; cut <= key.size(); ++cut)
      cases.push_back({engine + " 200 JSON cut after " + std::to_string(cut) + " characters of the key", engine,
                       reply(start + key.substr(0, cut), "application/json")});
  }
  return cases;
}

TEST_F(KeyEchoTest, NoPartOfAKeyReachesTheUser) {
  const std::string closed = closed_origin();
  const auto cases = echo_cases(closed);
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.answer(c.answer);
    const Outcome out = run(D, G, c.engine, config());
    ASSERT_FALSE(out.warning.empty() && out.failure.empty()) << "not a failure";
    if (!c.warning.empty()) {
      EXPECT_EQ(out.warning, c.warning);
    }
    for (const std::string& shown : {out.warning, out.failure}) {
      EXPECT_EQ(key_part_in(shown, G), "") << shown;
      EXPECT_EQ(key_part_in(shown, D), "") << shown;
    }
  }
}

// The truncated answer's failure tells where the reader stopped.
TEST_F(KeyEchoTest, TruncatedAnswerSaysWhereItStopped) {
  host.answer(reply(R"({"data": {"translations": [{"translatedText": ")" + G.substr(0, 20), "application/json"));
  const Outcome out = run("", G, "google", config());
  EXPECT_THAT(out.failure, testing::StartsWith("JSONDecodeError: "));
  EXPECT_THAT(out.failure, HasSubstr("line 1"));
  EXPECT_THAT(out.failure, Not(HasSubstr("PROBE")));
}

// Keys too short to be real are no secret: starring them would garble every message.
TEST_F(KeyEchoTest, ShortKeysLeaveMessagesAlone) {
  const std::string body = "Service temporarily unavailable; please retry";
  host.answer([body](const httplib::Request& req, httplib::Response& res) {
    res.status = req.path == "/translate_a/single" ? 503 : 500;
    res.set_content(body, "text/plain");
  });
  for (const std::string key : {"e", "ice", "unavail"}) {
    SCOPED_TRACE(key);
    const Outcome out = run(key, key, "auto", config());
    EXPECT_EQ(out.warning, "Google API エラー 500: " + body + " / DeepL エラー 500 / Google翻訳エラー 503");
  }
}

// Each engine's messages are searched for its own key only; the keyless engine sends none.
TEST_F(KeyEchoTest, OnlyTheEngineThatSentAKeyHasItReplaced) {
  const std::string body = "Service temporarily unavailable";
  host.answer(reply(body, "text/plain", 500));
  TranslatorConfig c = config();
  c.free_origin = closed_origin();
  // Keys that happen to be words of the other engines' messages.
  const Outcome out = run("temporarily", "translate_a/single", "auto", c);
  EXPECT_THAT(out.warning, testing::StartsWith("Google API エラー 500: " + body + " / DeepL エラー 500 / "
                                               "Google翻訳に接続できません: "));
  EXPECT_THAT(out.warning, HasSubstr(c.free_origin + "/translate_a/single)"));
  EXPECT_THAT(out.warning, Not(HasSubstr("***")));
}

}  // namespace

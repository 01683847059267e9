/*
 * Drives a Translator against local HTTP servers that stand in for the Google, DeepL and keyless
 * services, and checks both what it sends and what it makes of the answers. The fixture starts one
 * recording endpoint for each service origin and points the translator's configuration at them. A
 * test may swap an endpoint's answer, then calls translate_many and reads the returned map, the
 * warning, last_engine, the cache file and the recorded requests. Translators made in one test
 * share a cache file, so a loop that asks for the same text again must remove the file if an
 * earlier round succeeded.
 */
#include "translation/translator.h"

#include "support/fake_server.h"
#include "translation/translation_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using Texts = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Expected warning after the keyless service answers 429. It is compared in full, so a change of
// its wording must be made here too.
const std::string RATE_LIMIT =
    "無料のGoogle翻訳が回数制限に達しました。Google APIキーかDeepL APIキーを入力してください。";
const std::string DEEPL_CONTEXT =
    "English glosses and example sentences from a Japanese-English dictionary";

// One fake service: every request to its paths is recorded, then answered by `respond`.
struct Endpoint {
  // One recorded request. The target keeps the query string still escaped, so tests decode it
  // themselves; a header that was not sent is stored as an empty string.
  struct Seen {
    std::string method, target, body, agent, authorization, content_type;
  };
  using Respond = std::function<void(int n, const httplib::Request&, httplib::Response&)>;

  // The mutex guards respond and seen, because the handler runs on the server's threads while the
  // test reads and swaps them on its own. After construction, go through requests() and
  // answer_with() rather than touching these two directly.
  Respond respond;
  std::mutex mutex;
  std::vector<Seen> seen;
  // Declared last, so it is destroyed first, while the mutex and the list its handler uses still
  // exist.
  FakeServer fake;

  // The handler keeps a pointer to this object, so an Endpoint must stay at one address; its mutex
  // member already rules out copying and moving.
  explicit Endpoint(Respond r) : respond(std::move(r)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      int n;
      Respond answer;
      {
        // The lock covers only the recording and the copy of the responder. The answer itself runs
        // unlocked, so a responder that sleeps does not hold up requests() or answer_with(), and
        // replacing the responder meanwhile cannot destroy the copy in use.
        std::lock_guard lock(mutex);
        seen.push_back({req.method, req.target, req.body, req.get_header_value("User-Agent"),
                        req.get_header_value("Authorization"),
                        req.get_header_value("Content-Type")});
        // The count includes the request just stored, so the first request sees n = 1. It keeps
        // growing when the responder is swapped.
        n = static_cast<int>(seen.size());
        answer = respond;
      }
      answer(n, req, res);
    };
    // Each endpoint serves the paths of all three engines under both methods, so one server can
    // play any engine, and a redirected request that arrives by another method is still recorded
    // and answered.
    for (const char* path : {"/language/translate/v2", "/v2/translate", "/translate_a/single"}) {
      fake.server.Post(path, handler);
      fake.server.Get(path, handler);
    }
    fake.start();
  }

  // Returns a copy, so a test can go through it while further requests arrive. Requests to other
  // paths are not in it.
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }
  void answer_with(Respond r) {
    std::lock_guard lock(mutex);
    respond = std::move(r);
  }
};

// Decodes the form body and keeps the values of one field in the order sent, duplicates included.
// "q=a&q=b&source=en" with the name "q" gives {"a", "b"}, and an absent field gives an empty list.
Texts form_values(const std::string& body, const std::string& name) {
  Texts out;
  for (const auto& [n, v] : parse_pairs(body))
    if (n == name) out.push_back(v);
  return out;
}

// Answers with one translation for each "q" field, in the same order, since position is all that
// ties an answer to its text. The "uk:" prefix lets a test tell a translated text from one handed
// back unchanged.
void google_ok(int, const httplib::Request& req, httplib::Response& res) {
  nlohmann::json translations = nlohmann::json::array();
  for (const auto& q : form_values(req.body, "q"))
    translations.push_back({{"translatedText", "uk:" + q}, {"detectedSourceLanguage", "en"}});
  res.set_content(nlohmann::json{{"data", {{"translations", translations}}}}.dump(),
                  "application/json; charset=UTF-8");
}

void deepl_ok(int, const httplib::Request& req, httplib::Response& res) {
  nlohmann::json translations = nlohmann::json::array();
  for (const auto& t : form_values(req.body, "text"))
    translations.push_back({{"detected_source_language", "EN"}, {"text", "uk:" + t}});
  res.set_content(nlohmann::json{{"translations", translations}}.dump(), "application/json");
}

// The texts arrive in one "q" parameter, separated by line feeds, and each line becomes a pair of
// translation and source. For "a\nb" the pairs are ["uk:a\n", "a"] and ["uk:b", "b"]: the line
// feed stays on the translated side, so joining the first items restores the line structure.
void free_ok(int, const httplib::Request& req, httplib::Response& res) {
  const std::string q = req.get_param_value("q");
  nlohmann::json segments = nlohmann::json::array();
  std::size_t start = 0;
  while (true) {
    std::size_t nl = q.find('\n', start);
    std::string line = q.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    segments.push_back({"uk:" + line + (nl == std::string::npos ? "" : "\n"), line});
    // The check comes after the push, so the last line, or an empty query, still yields a segment.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // The explicit array() adds the outer list, so "cat" is answered as [[["uk:cat","cat"]]]. Plain
  // braces around a single json value may copy it instead of wrapping it, depending on the
  // compiler.
  res.set_content(nlohmann::json::array({segments}).dump(), "application/json");
}

// Captures by value, because the responder runs long after this function has returned.
Endpoint::Respond status_only(int status, std::string body = "") {
  return [status, body](int, const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  };
}

class KeyedTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it has to be declared after it.
  std::string cache = dir.file("cache.json");
  // The endpoints outlive every translator (and its kept-alive connections).
  Endpoint google{google_ok};
  // The two DeepL hosts have separate endpoints, so a test can tell from the recorded requests
  // which one a key was sent to.
  Endpoint deepl_free{deepl_ok};
  Endpoint deepl_standard{deepl_ok};
  Endpoint keyless{free_ok};

  // The origins can be read here because each Endpoint starts its server in its constructor. The
  // pause hook does nothing, so a delay passed to it costs no time, and scale shortens the
  // time-outs for tests that have to run into them.
  TranslatorConfig config(double scale = 1.0) {
    TranslatorConfig c;
    c.cache_path = cache;
    c.free_origin = keyless.fake.origin();
    c.google_origin = google.fake.origin();
    c.deepl_free_origin = deepl_free.fake.origin();
    c.deepl_origin = deepl_standard.fake.origin();
    c.pause = [](double) {};
    c.timeout_scale = scale;
    return c;
  }
  std::unique_ptr<Translator> make(const std::string& deepl_key, const std::string& google_key,
                                   const std::string& engine, double scale = 1.0) {
    return std::make_unique<Translator>(deepl_key, google_key, engine, config(scale));
  }
};

// ---- Google Cloud Translation --------------------------------------------------------

TEST_F(KeyedTest, GoogleRequestShape) {
  // The key is made of characters that have a meaning in a query string. Sent unescaped, "&" would
  // end the parameter and "+" would be read as a space, so the decoded query below would no longer
  // equal the key.
  auto t = make("", "g-key/+&=", "google");
  const Texts texts = {"a&b=c", "猫 cat", "x+y %20"};
  auto out = t->translate_many(texts);
  for (const auto& s : texts) EXPECT_EQ(out.at(s), "uk:" + s);
  auto seen = google.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target.substr(0, seen[0].target.find('?')), "/language/translate/v2");
  EXPECT_EQ(parse_pairs(raw_query(seen[0].target)), (Pairs{{"key", "g-key/+&="}}));
  // The comparison includes the order of the fields: the texts first, in the order given, then the
  // fixed parameters. A reordering that the service would accept still fails here.
  const Pairs expected = {{"q", "a&b=c"},   {"q", "猫 cat"},  {"q", "x+y %20"},
                          {"source", "en"}, {"target", "uk"}, {"format", "text"}};
  EXPECT_EQ(parse_pairs(seen[0].body), expected);
  EXPECT_EQ(seen[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].authorization, "");
  EXPECT_EQ(seen[0].agent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/128.0 Safari/537.36");
  EXPECT_EQ(t->last_engine, "google");
  EXPECT_EQ(t->warning, "");
}

TEST_F(KeyedTest, GoogleBatchesOfAHundred) {
  Texts texts;
  // 201 texts fill two batches of 100 and leave one over, so the third request must hold just
  // t200.
  for (int i = 0; i < 201; ++i) texts.push_back("t" + std::to_string(i));
  auto t = make("", "gk", "google");
  t->translate_many(texts);
  auto seen = google.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(form_values(seen[0].body, "q").size(), 100u);
  EXPECT_EQ(form_values(seen[1].body, "q").size(), 100u);
  EXPECT_EQ(form_values(seen[2].body, "q"), Texts{"t200"});
}

TEST_F(KeyedTest, GoogleErrorStatuses) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // The first letter takes two bytes in UTF-8, so a limit counted in bytes would cut elsewhere. At
  // 200 code points, all 150 of them and 50 of the "x" remain.
  const std::string long_body = repeat_cp("ї", 150) + repeat_cp("x", 100);
  // The remark about a wrong key needs both status 400 and "key" in the text, in any letter case:
  // "Invalid Value" with 400 and "Backend key error" with 500 go without it. When error.message is
  // missing or not a string, the raw body is shown instead.
  const std::vector<Case> cases = {
      {400, R"({"error": {"code": 400, "message": "API KEY not valid. Please pass a valid API key."}})",
       "Google API エラー 400（APIキーが正しくありません）: API KEY not valid. Please pass a valid API key."},
      {400, R"({"error": {"code": 400, "message": "Invalid Value"}})",
       "Google API エラー 400: Invalid Value"},
      {403, R"({"error": {"message": "Requests from this referer are blocked."}})",
       "Google API エラー 403（Cloud Translation API が有効になっていないか、請求先アカウントが未設定です）: "
       "Requests from this referer are blocked."},
      {403, "", "Google API エラー 403（Cloud Translation API が有効になっていないか、請求先アカウントが未設定です）: "},
      {429, R"({"error": {"message": "Quota exceeded"}})",
       "Google API エラー 429（Google API の利用上限に達しました）: Quota exceeded"},
      {500, R"({"error": {"message": "Backend key error"}})", "Google API エラー 500: Backend key error"},
      {503, long_body, "Google API エラー 503: " + repeat_cp("ї", 150) + repeat_cp("x", 50)},
      {502, "", "Google API エラー 502: "},
      {400, R"({"error": "key missing"})",
       "Google API エラー 400（APIキーが正しくありません）: {\"error\": \"key missing\"}"},
      {404, R"({"error": {"message": 7}})", "Google API エラー 404: {\"error\": {\"message\": 7}}"},
  };
  for (const auto& c : cases) {
    google.answer_with(status_only(c.status, c.body));
    auto t = make("", "gk", "google");
    // Set beforehand to show that a run in which the engine fails leaves last_engine as it was.
    t->last_engine = "free";
    auto out = t->translate_many({"cat"});
    EXPECT_EQ(t->warning, c.message) << c.status << " " << c.body.substr(0, 40);
    EXPECT_EQ(out.at("cat"), "cat");
    EXPECT_EQ(t->last_engine, "free");
  }
}

TEST_F(KeyedTest, GoogleCharacterReferencesAreDecodedAndCached) {
  // Pairs of what the service sends and what the caller must get. Answer i belongs to text "s"
  // followed by i, so the file check on s4 below looks at "&amp;lt;", which must be stored decoded
  // once.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"Tom &amp; Jerry", "Tom & Jerry"}, {"it&#39;s", "it's"}, {"&#x27;q&#x27;", "'q'"},
      {"caf&eacute;", "café"},           {"&amp;lt;", "&lt;"}, {"&#128;5", "€5"},
  };
  // Holds answers by reference, which works because the requests are made inside this test body,
  // while the vector exists.
  google.answer_with([&](int, const httplib::Request&, httplib::Response& res) {
    nlohmann::json translations = nlohmann::json::array();
    for (const auto& a : answers) translations.push_back({{"translatedText", a.first}});
    res.set_content(nlohmann::json{{"data", {{"translations", translations}}}}.dump(),
                    "application/json");
  });
  Texts texts;
  for (std::size_t i = 0; i < answers.size(); ++i) texts.push_back("s" + std::to_string(i));
  auto t = make("", "gk", "google");
  auto out = t->translate_many(texts);
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(out.at(texts[i]), answers[i].second);
  auto file = nlohmann::json::parse(read_text_file(cache));
  EXPECT_EQ(file["s0"], "Tom & Jerry");
  EXPECT_EQ(file["s4"], "&lt;");
}

// A count that does not match is not an error. With one answer for two texts, "two" comes back as
// itself, without a warning; with two answers for one text, the surplus is dropped.
TEST_F(KeyedTest, ShortAndLongAnswersPassThrough) {
  google.answer_with([](int, const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data": {"translations": [{"translatedText": "один"}]}})",
                    "application/json");
  });
  auto t = make("", "gk", "google");
  auto out = t->translate_many({"one", "two"});
  EXPECT_EQ(out.at("one"), "один");
  EXPECT_EQ(out.at("two"), "two");
  EXPECT_EQ(t->warning, "");
  EXPECT_EQ(t->last_engine, "google");

  deepl_standard.answer_with([](int, const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"translations": [{"text": "три"}, {"text": "зайве"}]})",
                    "application/json");
  });
  auto d = make("dk", "", "deepl");
  out = d->translate_many({"three"});
  EXPECT_EQ(out.at("three"), "три");
  // The second translator reads the file the first one wrote. The count of 2 shows that "two",
  // which got no answer, was not saved as its own translation.
  EXPECT_EQ(d->cache_size(), 2u) << "\"one\" from the file and \"three\"";
}

// An answer with status 200 but an unexpected structure must leave translate_many as an exception,
// not turn into a warning the way an HTTP error status does, and nothing may be written to the
// cache.
TEST_F(KeyedTest, AnswersOfAnotherShapeAreNotTranslationErrors) {
  struct Case {
    std::string engine;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"google", "not json"},
      {"google", "[]"},
      {"google", "{}"},
      {"google", R"({"data": []})"},
      {"google", R"({"data": {}})"},
      {"google", R"({"data": {"translations": {}}})"},
      {"google", R"({"data": {"translations": ["x"]}})"},
      {"google", R"({"data": {"translations": [{"text": "x"}]}})"},
      {"google", R"({"data": {"translations": [{"translatedText": 5}]}})"},
      {"deepl", "<html>"},
      {"deepl", "[]"},
      {"deepl", R"({"translations": null})"},
      {"deepl", R"({"translations": [{"translatedText": "x"}]})"},
      {"deepl", R"({"translations": [{"text": null}]})"},
  };
  for (const auto& c : cases) {
    auto respond = [body = c.body](int, const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    };
    google.answer_with(respond);
    deepl_standard.answer_with(respond);
    std::filesystem::remove(cache);
    auto t = make("dk", "gk", c.engine);
    bool other = false;
    try {
      t->translate_many({"cat"});
    } catch (const TranslationError&) {
    } catch (const std::exception&) {
      // Reached only for exceptions other than TranslationError, which the handler above takes
      // first. A TranslationError or a normal return leaves the flag false and fails the row.
      other = true;
    }
    EXPECT_TRUE(other) << c.engine << " " << c.body;
    EXPECT_EQ(t->warning, "") << c.body;
    EXPECT_FALSE(std::filesystem::exists(cache)) << c.body;
  }
}

// ---- DeepL ------------------------------------------------------------------------

TEST_F(KeyedTest, DeeplHostFollowsTheFreePlanSuffix) {
  struct Case {
    std::string key;
    bool free_host;
  };
  // The free host is chosen by the exact lower-case ending ":fx", after white space around the key
  // is removed. "abc:FX" differs in case and "abc:fx:x" has the suffix in the middle, so both go
  // to the standard host.
  const std::vector<Case> cases = {
      {"abc:fx", true}, {"  abc:fx \n", true}, {"abc:FX", false},
      {"abc:Fx", false}, {"abc", false},       {"abc:fx:x", false},
  };
  for (const auto& c : cases) {
    // The endpoints keep their requests from row to row, so each row counts only what it added.
    // Without removing the cache file, "cat" would be known from the first row and no request
    // would be sent.
    const std::size_t free_before = deepl_free.requests().size();
    const std::size_t standard_before = deepl_standard.requests().size();
    std::filesystem::remove(cache);
    auto t = make(c.key, "", "deepl");
    auto out = t->translate_many({"cat"});
    EXPECT_EQ(out.at("cat"), "uk:cat") << c.key;
    EXPECT_EQ(deepl_free.requests().size() - free_before, c.free_host ? 1u : 0u) << c.key;
    EXPECT_EQ(deepl_standard.requests().size() - standard_before, c.free_host ? 0u : 1u) << c.key;
  }
}

TEST_F(KeyedTest, DeeplRequestShape) {
  auto t = make("k-1:fx", "", "deepl");
  const Texts texts = {"a&b", "猫", "c=d"};
  auto out = t->translate_many(texts);
  auto seen = deepl_free.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The whole target is compared, which also shows that no query string, and so no key, is part of
  // the address.
  EXPECT_EQ(seen[0].target, "/v2/translate");
  EXPECT_EQ(seen[0].authorization, "DeepL-Auth-Key k-1:fx");
  EXPECT_EQ(seen[0].content_type, "application/x-www-form-urlencoded");
  const Pairs expected = {{"text", "a&b"},        {"text", "猫"},         {"text", "c=d"},
                          {"source_lang", "EN"}, {"target_lang", "UK"}, {"context", DEEPL_CONTEXT}};
  EXPECT_EQ(parse_pairs(seen[0].body), expected);
  EXPECT_NE(seen[0].agent.find("Chrome/128.0"), std::string::npos);
  for (const auto& s : texts) EXPECT_EQ(out.at(s), "uk:" + s);
  EXPECT_EQ(t->last_engine, "deepl");
}

TEST_F(KeyedTest, DeeplBatchesOfForty) {
  Texts texts;
  // 81 texts make batches of 40, 40 and 1; the last request holds only t80.
  for (int i = 0; i < 81; ++i) texts.push_back("t" + std::to_string(i));
  auto t = make("dk", "", "deepl");
  t->translate_many(texts);
  auto seen = deepl_standard.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(form_values(seen[0].body, "text").size(), 40u);
  EXPECT_EQ(form_values(seen[2].body, "text"), Texts{"t80"});
}

TEST_F(KeyedTest, DeeplErrorStatuses) {
  const std::vector<std::pair<int, std::string>> cases = {
      {403, "DeepL エラー 403（APIキーが正しくありません）"},
      {456, "DeepL エラー 456（今月の文字数上限に達しました）"},
      {429, "DeepL エラー 429（短時間に使いすぎました）"},
      {500, "DeepL エラー 500"},
      {400, "DeepL エラー 400"},
  };
  for (const auto& [status, message] : cases) {
    // The body carries a message of its own, and the exact comparison below shows that only the
    // status shapes the warning. The cache file can stay between rows because a text handed back
    // untranslated is not to be saved.
    deepl_standard.answer_with(status_only(status, R"({"message": "body is not read"})"));
    auto t = make("dk", "", "deepl");
    auto out = t->translate_many({"cat"});
    EXPECT_EQ(t->warning, message) << status;
    EXPECT_EQ(out.at("cat"), "cat");
  }
}

// The counterpart of the Google test: DeepL's text is taken literally, so a reference in it
// belongs to the translation and must not be decoded.
TEST_F(KeyedTest, DeeplTranslationsAreNotDecoded) {
  deepl_standard.answer_with([](int, const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"translations": [{"text": "Tom &amp; Jerry &#39;"}]})", "application/json");
  });
  auto t = make("dk", "", "deepl");
  EXPECT_EQ(t->translate_many({"x"}).at("x"), "Tom &amp; Jerry &#39;");
}

// ---- fall-back across engines -----------------------------------------------------

TEST_F(KeyedTest, AutoWithBothKeysLetsDeeplFinishAfterGoogleFails) {
  google.answer_with([](int n, const httplib::Request& req, httplib::Response& res) {
    // The second batch fails, after the first has delivered t0 to t99. Only the remaining 50 texts
    // may go to DeepL, as one batch of 40 starting at t100 and one of 10.
    if (n == 2) {
      res.status = 500;
      res.set_content(R"({"error": {"message": "boom"}})", "application/json");
      return;
    }
    google_ok(n, req, res);
  });
  Texts texts;
  for (int i = 0; i < 150; ++i) texts.push_back("t" + std::to_string(i));
  auto t = make("dk", "gk", "auto");
  auto out = t->translate_many(texts);
  for (const auto& s : texts) EXPECT_EQ(out.at(s), "uk:" + s);
  EXPECT_EQ(google.requests().size(), 2u);
  auto seen = deepl_standard.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(form_values(seen[0].body, "text").front(), "t100");
  EXPECT_EQ(form_values(seen[0].body, "text").size(), 40u);
  EXPECT_EQ(form_values(seen[1].body, "text").size(), 10u);
  EXPECT_TRUE(keyless.requests().empty());
  EXPECT_EQ(t->last_engine, "deepl");
  // The failed Google batch leaves no warning, because a later engine finished the work.
  EXPECT_EQ(t->warning, "");
}

// With "free" chosen, the keyless service is asked first and Google takes over after its 429.
// DeepL has a key too but must not be contacted once Google has succeeded.
TEST_F(KeyedTest, FreeWithBothKeysFallsBackToGoogle) {
  keyless.answer_with(status_only(429));
  auto t = make("dk", "gk", "free");
  auto out = t->translate_many({"cat"});
  EXPECT_EQ(out.at("cat"), "uk:cat");
  EXPECT_EQ(keyless.requests().size(), 1u);
  EXPECT_EQ(google.requests().size(), 1u);
  EXPECT_TRUE(deepl_standard.requests().empty());
  EXPECT_EQ(t->last_engine, "google");
  EXPECT_EQ(t->warning, "");
}

TEST_F(KeyedTest, EveryFailureOfThePlanIsInTheWarning) {
  google.answer_with(status_only(500, R"({"error": {"message": "boom"}})"));
  keyless.answer_with(status_only(429));
  auto t = make("", "gk", "auto");
  t->translate_many({"cat"});
  // Nothing in the plan succeeded, so the messages are joined with " / " in the order in which the
  // engines were tried.
  EXPECT_EQ(t->warning, "Google API エラー 500: boom / " + RATE_LIMIT);

  deepl_standard.answer_with(status_only(456));
  auto only = make("dk", "gk", "deepl");
  only->translate_many({"cat"});
  EXPECT_EQ(only->warning, "DeepL エラー 456（今月の文字数上限に達しました）");
  // The one request counted here comes from the first translator above; the DeepL-only run must
  // not add a second.
  EXPECT_EQ(google.requests().size(), 1u) << "a chosen keyed engine never falls back";
}

TEST_F(KeyedTest, TimeOutsBecomeConnectionMessages) {
  auto slow = [](int, const httplib::Request&, httplib::Response& res) {
    // Sleeps well past the shortened limit, so the client gives up before the answer is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    res.set_content("{}", "application/json");
  };
  google.answer_with(slow);
  deepl_standard.answer_with(slow);
  auto g = make("", "gk", "google", 0.0025);  // 40 s becomes 100 ms
  g->translate_many({"cat"});
  // rfind with start position 0 tests for a prefix. Only the fixed beginning is compared, since
  // the reason after it can differ between platforms.
  EXPECT_EQ(g->warning.rfind("Google API に接続できません: ", 0), 0u) << g->warning;
  auto d = make("dk", "", "deepl", 0.0025);
  d->translate_many({"cat"});
  EXPECT_EQ(d->warning.rfind("DeepL に接続できません: ", 0), 0u) << d->warning;
}

// ---- secrecy of the keys ----------------------------------------------------------

TEST_F(KeyedTest, KeysNeverReachAMessage) {
  const std::string G = "GKEY-7f3a9c0d";
  const std::string D = "DKEY-51be02aa";
  std::string closed;
  {
    // The origin outlives the server, which is gone at the end of this block, so connecting to it
    // is refused.
    FakeServer gone;
    gone.start();
    closed = gone.origin();
  }
  // A single server plays every engine in this test, since all origins of the configuration are
  // pointed at it.
  Endpoint trap(free_ok);

  // An echoing service can only echo what the request carried: the Google key in the query,
  // the DeepL key in the header. Each "K" in a canned answer becomes that key.
  auto carried = [](const httplib::Request& req) {
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "DeepL-Auth-Key ";
    // Requests of the keyless engine carry neither key, so "none" is echoed for them.
    return req.has_param("key") ? req.get_param_value("key")
                                : auth.starts_with(prefix) ? auth.substr(prefix.size()) : std::string("none");
  };
  auto with_key = [](std::string text, const std::string& key) {
    // The search resumes behind the inserted key rather than inside it, so the loop ends even for
    // a key that contained the placeholder. The 3 is the length of "{K}".
    for (std::size_t at = text.find("{K}"); at != std::string::npos; at = text.find("{K}", at + key.size()))
      text.replace(at, 3, key);
    return text;
  };
  auto redirect_to = [=](std::string location, int status = 302) {
    return [=](int, const httplib::Request& req, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", with_key(location, carried(req)));
    };
  };
  auto body_with = [=](int status, std::string body) {
    return [=](int, const httplib::Request& req, httplib::Response& res) {
      res.status = status;
      res.set_content(with_key(body, carried(req)), "text/plain");
    };
  };
  auto slow = [](int, const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    res.set_content("{}", "application/json");
  };

  struct Path {
    std::string name;
    std::string origin;  // empty: the trap server
    Endpoint::Respond respond;
  };
  // The rows fail at different stages: before or during the connection, while following redirects,
  // on an error status, and while reading a body sent with status 200. The non-JSON body opens a
  // quote and does not close it, so the parser has to fail with the key in its input.
  const std::vector<Path> paths = {
      {"refused connection", closed, free_ok},
      {"unsupported scheme", "ftp://127.0.0.1:1", free_ok},
      {"no host", "http://", free_ok},
      {"malformed host", "http://[::1", free_ok},
      {"time-out", "", slow},
      {"redirect with the key in the query", "", redirect_to(closed + "/x?key={K}&k={K}")},
      {"redirect with the key in the path", "", redirect_to(closed + "/{K}/{K}", 307)},
      {"redirect to another scheme", "", redirect_to("gopher://h/{K}?{K}")},
      {"redirect loop", "", redirect_to("/v2/translate?key=" + G, 307)},
      {"error body that echoes the key", "", body_with(400, "{\"error\": {\"message\": \"bad key {K}\"}}")},
      {"plain error body that echoes the key", "", body_with(500, "key={K} auth={K}")},
      {"non-JSON success that echoes the key", "", body_with(200, "\"{K} {K}")},
      {"JSON success of another shape", "", body_with(200, "{\"key\": \"{K}\"}")},
  };

  std::size_t checked = 0;
  for (const auto& path : paths) {
    trap.answer_with(path.respond);
    const std::string origin = path.origin.empty() ? trap.fake.origin() : path.origin;
    for (const std::string engine : {"google", "deepl", "free"}) {
      // The form with ":fx" selects the free DeepL host and the plain one the standard host, so
      // both origins are exercised.
      for (const std::string& deepl_key : {D, D + ":fx"}) {
        // At this scale a 40 s limit becomes 80 ms, well under the 400 ms that the slow responder
        // sleeps.
        TranslatorConfig c = config(0.002);
        c.free_origin = c.google_origin = c.deepl_free_origin = c.deepl_origin = origin;
        std::filesystem::remove(cache);
        Translator t(deepl_key, G, engine, c);
        std::vector<std::string> messages;
        try {
          t.translate_many({"cat"});
          messages.push_back(t.warning);
        } catch (const std::exception& e) {
          messages.push_back(e.what());
          messages.push_back(describe_failure(e));
        }
        messages.push_back(t.last_engine);
        const std::string label = path.name + " / " + engine + " / " + deepl_key;
        // The first message is the warning or the exception's text. If it were empty, the path
        // would not have failed, and the searches below would pass without having tested anything.
        ASSERT_FALSE(messages.front().empty()) << label << ": the path was not a failure";
        for (const auto& m : messages) {
          EXPECT_EQ(m.find(G), std::string::npos) << label << ": " << m;
          // D is also the beginning of the longer key, so one search covers both forms.
          EXPECT_EQ(m.find(D), std::string::npos) << label << ": " << m;
          ++checked;
        }
      }
    }
  }
  // Three engines with two DeepL keys make 6 runs per path, and each run gives at least two
  // messages: the warning or exception text, and last_engine. For 13 paths that is at least 156
  // checks.
  EXPECT_GE(checked, paths.size() * 6 * 2);

  // What reached the servers: the Google key only as `key`, the DeepL key only in the header.
  for (const auto& seen : trap.requests()) {
    EXPECT_EQ(seen.body.find(G), std::string::npos) << seen.target;
    EXPECT_EQ(seen.body.find(D), std::string::npos) << seen.target;
    EXPECT_EQ(seen.target.find(D), std::string::npos) << seen.target;
    EXPECT_EQ(seen.authorization.find(G), std::string::npos) << seen.target;
    // Limited to direct Google calls, because the redirect loop puts the Google key into the query
    // of /v2/translate itself. The exact match on the target further down leaves those followed
    // requests out as well.
    if (seen.method == "POST" && seen.target.rfind("/language/translate/v2?", 0) == 0) {
      EXPECT_EQ(parse_pairs(raw_query(seen.target)), (Pairs{{"key", G}}));
      EXPECT_EQ(seen.authorization, "");
    }
    if (seen.method == "POST" && seen.target == "/v2/translate") {
      EXPECT_EQ(seen.authorization.rfind("DeepL-Auth-Key " + D, 0), 0u);
    }
  }
}

}  // namespace

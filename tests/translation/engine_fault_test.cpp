// Faults of the translation services as the three engines meet them. A failed request or an
// error status is a TranslationError: the text comes back untranslated, the warning says why,
// and the cache file is written without it. A status-200 body that cannot be read is no
// TranslationError: it passes out and the file is not written.
#include "translation/translator.h"

#include "common/json_util.h"
#include "common/text.h"
#include "support/fake_server.h"
#include "translation/translation_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using Handler = FakeHandler;

// Well-formed success answers of each engine for one text.
const std::string FREE_OK = R"([[["кіт", "cat"]]])";
const std::string GOOGLE_OK = R"({"data": {"translations": [{"translatedText": "кіт"}]}})";
const std::string DEEPL_OK = R"({"translations": [{"text": "кіт"}]})";

class EngineFaultTest : public ::testing::Test {
 protected:
  std::unique_ptr<Translator> make(const std::string& engine) {
    TranslatorConfig c;
    c.cache_path = cache;
    c.free_origin = c.google_origin = c.deepl_free_origin = c.deepl_origin = engines.fake.origin();
    c.pause = [](double) {};
    c.timeout_scale = 0.01;
    std::filesystem::remove(cache);
    return std::make_unique<Translator>(engine == "deepl" ? DEEPL_KEY : "",
                                        engine == "google" ? GOOGLE_KEY : "", engine, c);
  }

  const std::string GOOGLE_KEY = "g-key-0123";
  const std::string DEEPL_KEY = "d-key-4567:fx";
  EngineHost engines;
  TempDir dir;
  std::string cache = dir.file("cache.json");
};

struct Fault {
  const char* name;
  std::string engine;
  Handler handler;
  std::string warning_start;
  std::string warning_part;  // also in the warning
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class RequestFaults : public EngineFaultTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(RequestFaults, WarnAndLeaveTheTextUntranslated) {
  const Fault& f = GetParam();
  engines.answer(f.handler);
  auto t = make(f.engine);
  t->last_engine = "before";
  const auto out = t->translate_many({"cat"});
  EXPECT_EQ(out.at("cat"), "cat");
  EXPECT_THAT(t->warning, StartsWith(f.warning_start));
  EXPECT_THAT(t->warning, HasSubstr(f.warning_part));
  EXPECT_THAT(t->warning, Not(HasSubstr(GOOGLE_KEY)));
  EXPECT_THAT(t->warning, Not(HasSubstr("d-key-4567")));
  EXPECT_EQ(t->last_engine, "before");
  // The call had work, so the file is written: whole, and without the untranslated text.
  EXPECT_EQ(read_text_file(cache), "{}");
}

const Fault REQUEST_FAULTS[] = {
    {"KeylessClosedMidBody", "free", cut_short(FREE_OK), "Google翻訳に接続できません: ", "/translate_a/single"},
    {"GoogleClosedMidBody", "google", cut_short(GOOGLE_OK), "Google API に接続できません: ", "/language/translate/v2"},
    {"DeeplClosedMidBody", "deepl", cut_short(DEEPL_OK), "DeepL に接続できません: ", "/v2/translate"},
    {"Keyless503", "free", reply("busy", "text/plain", 503), "Google翻訳エラー 503", ""},
    {"Google503", "google", reply(R"({"error": {"code": 503, "message": "Service unavailable"}})", "application/json", 503),
     "Google API エラー 503: Service unavailable", ""},
    {"Deepl503", "deepl", reply("busy", "text/plain", 503), "DeepL エラー 503", ""},
    {"KeylessRedirectToFile", "free", redirect_to("file:///etc/passwd", 302), "Google翻訳に接続できません: ",
     "Redirect to a file: URL refused"},
    {"GoogleRedirectToFtp", "google", redirect_to("ftp://127.0.0.1/x", 307), "Google API に接続できません: ",
     "Redirect to a ftp: URL refused"},
    {"DeeplRedirectLoop", "deepl", redirect_to("/v2/translate", 308), "DeepL に接続できません: ", "Exceeded 30 redirects."},
};

INSTANTIATE_TEST_SUITE_P(Faults, RequestFaults, ::testing::ValuesIn(REQUEST_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Truncated JSON with status 200 is an answer of the wrong shape, not an engine failure.
TEST_F(EngineFaultTest, TruncatedAnswersPassOutAndWriteNothing) {
  const struct {
    std::string engine;
    std::string ok;
  } cases[] = {{"free", FREE_OK}, {"google", GOOGLE_OK}, {"deepl", DEEPL_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    engines.answer(reply(c.ok.substr(0, c.ok.size() - 3)));
    auto t = make(c.engine);
    try {
      t->translate_many({"cat"});
      ADD_FAILURE() << "no failure";
    } catch (const VelmoriError& e) {
      EXPECT_EQ(e.kind(), "JSONDecodeError");
    }
    EXPECT_EQ(t->warning, "");
    EXPECT_FALSE(std::filesystem::exists(cache));
  }
}

// Invalid UTF-8 in an answer becomes U+FFFD; the cache file stays valid UTF-8 JSON and the
// next start reads the same translation back.
TEST_F(EngineFaultTest, InvalidUtf8InAnswersIsStoredReplaced) {
  const struct {
    std::string engine;
    std::string body;
  } cases[] = {
      {"free", "[[[\"к\xffт\", \"cat\"]]]"},
      {"google", "{\"data\": {\"translations\": [{\"translatedText\": \"к\xffт\"}]}}"},
      {"deepl", "{\"translations\": [{\"text\": \"к\xffт\"}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    engines.answer(reply(c.body));
    auto t = make(c.engine);
    EXPECT_EQ(t->translate_many({"cat"}).at("cat"), "к\uFFFDт");
    const std::string file = read_text_file(cache);
    EXPECT_EQ(file, "{\"cat\": \"к\uFFFDт\"}");
    EXPECT_TRUE(text::is_valid_utf8(file));
    TranslatorConfig c2;
    c2.cache_path = cache;
    Translator again("", "", "free", c2);
    EXPECT_EQ(again.translate_many({"cat"}).at("cat"), "к\uFFFDт");
  }
}

// A DeepL request sent on to another host keeps its body but not its "Authorization".
TEST_F(EngineFaultTest, DeeplKeyStaysWithItsHost) {
  EngineHost other;
  other.answer(reply("", "text/plain", 403));
  for (int status : {307, 308, 302}) {
    SCOPED_TRACE(status);
    engines.answer(redirect_to(other.fake.origin() + "/v2/translate", status));
    auto t = make("deepl");
    t->translate_many({"cat"});
    EXPECT_EQ(t->warning, "DeepL エラー 403（APIキーが正しくありません）");
    t.reset();
  }
  const auto first = engines.seen();
  ASSERT_EQ(first.size(), 3u);
  for (const auto& s : first) EXPECT_EQ(s.authorization, "DeepL-Auth-Key " + DEEPL_KEY);
  const auto sent_on = other.seen();
  ASSERT_EQ(sent_on.size(), 3u);
  for (const auto& s : sent_on) {
    EXPECT_EQ(s.authorization, "");
    EXPECT_THAT(s.body, Not(HasSubstr("d-key-4567")));
    EXPECT_THAT(s.target, Not(HasSubstr("d-key-4567")));
  }
  // 307 and 308 send the form again; 302 goes on as a GET without it.
  EXPECT_THAT(sent_on[0].body, StartsWith("text=cat&"));
  EXPECT_THAT(sent_on[1].body, StartsWith("text=cat&"));
  EXPECT_EQ(sent_on[2].body, "");
}

}  // namespace

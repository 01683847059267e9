// Faults of the services as the user meets them in the window: each ends in its status-line
// error, example notice or translation warning, writes nothing wrongly, and the next search
// works as usual.
#include "window_fixture.h"

#include "translation/translator.h"

#include <algorithm>
#include <atomic>

namespace {

using Handler = FakeServices::Handler;
using namespace std::chrono_literals;

const std::string LOG_SUFFIX = "（詳細は velmori_uk_error.log）";

const char* const DOG_PAGE = R"(<html><body>
<div class="concept_light">
  <div class="concept_light-representation"><span class="text">犬</span></div>
  <div class="meaning-wrapper">
    <span class="meaning-meaning">dog</span>
    <div class="sentence"><ul class="japanese"><li>犬</li><li>が</li><li>走る</li></ul>
      <span class="english">The dog runs.</span></div>
  </div>
</div></body></html>)";

// Sends every request back to where it came from.
Handler redirect_loop() {
  return [](const httplib::Request& req, httplib::Response& res) {
    std::string target = req.path;
    std::string query;
    for (const auto& [name, value] : req.params) query += (query.empty() ? "?" : "&") + name + "=" + value;
    res.set_redirect(target + query, 307);
  };
}

std::string api_body(const std::vector<DictionaryEntry>& entries) {
  DictionaryEntry body = {{"meta", {{"status", 200}}}, {"data", DictionaryEntry::array()}};
  for (const auto& e : entries) body["data"].push_back(e);
  return body.dump();
}

// Page 1 answers `first`; later pages are empty, so a search reads one page.
Handler first_page(Handler first) {
  return [first](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("page") == "1")
      first(req, res);
    else
      res.set_content(api_body({}), "application/json");
  };
}

class WindowFaults : public WindowTest {
 protected:
  // The translator's time-outs are short, so that an engine that never answers costs two seconds.
  void open_with_timeouts(std::chrono::seconds client_timeout) {
    WindowConfig c = config();
    c.client_timeout = client_timeout;
    c.translator.timeout_scale = 2.0 / 25.0;
    window = std::make_unique<MainWindow>(c);
    window->show();
  }

  // A first search of 猫 that works, so that the cache holds its translations. The client's
  // time-out is short too unless a case needs more.
  void search_cat_first(std::chrono::seconds client_timeout = 2s) {
    services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
    open_with_timeouts(client_timeout);
    search("猫");
    ASSERT_TRUE(view_text().contains("uk:cat")) << view_text().toStdString();
    cache_before = read_text_file(window->paths().cache);
    ASSERT_FALSE(cache_before.empty());
  }

  // Nothing translated since the first search: the cache file holds what it held.
  void expect_cache_unchanged() { EXPECT_EQ(read_text_file(window->paths().cache), cache_before); }

  // After the fault, 猫 is found as before.
  void expect_usable_afterwards() {
    EXPECT_TRUE(window->search_button()->isEnabled());
    search("猫");
    EXPECT_EQ(status(), "「猫」1件（保存済みの訳）");
    EXPECT_TRUE(view_text().contains("1. [іменник] uk:cat\n")) << view_text().toStdString();
  }

  std::string error_log() const { return read_text_file(window->paths().error_log); }

  std::string cache_before;
};

struct StatusFault {
  const char* name;
  std::function<Handler(FakeServices&)> api;
  std::string description_start;
};

void PrintTo(const StatusFault& f, std::ostream* os) { *os << f.name; }

class ApiFaultsInTheWindow : public WindowFaults, public ::testing::WithParamInterface<StatusFault> {};

// A failed API page: the error on the status line and in the log, the previous rows kept.
TEST_P(ApiFaultsInTheWindow, ShowTheErrorAndKeepThePreviousRows) {
  search_cat_first();
  const QString before = view_text();
  services.set_api_handler("犬", GetParam().api(services));
  search("犬");

  const std::string shown = status().toStdString();
  ASSERT_TRUE(shown.starts_with("エラー: " + GetParam().description_start)) << shown;
  ASSERT_TRUE(shown.ends_with(LOG_SUFFIX)) << shown;
  // Wider than the bar leaves it: the whole text is there on hovering.
  EXPECT_EQ(window->status_label()->toolTip(), status());
  EXPECT_EQ(view_text(), before);
  EXPECT_TRUE(window->state().entries.empty());
  EXPECT_EQ(window->count_label()->text(), "");
  const std::string description = shown.substr(std::string("エラー: ").size(),
                                                shown.size() - std::string("エラー: ").size() - LOG_SUFFIX.size());
  EXPECT_NE(error_log().find("word=犬\n" + description + "\n"), std::string::npos) << error_log();
  expect_cache_unchanged();
  expect_usable_afterwards();
}

const StatusFault API_FAULTS[] = {
    {"ClosedMidBody", [](FakeServices&) { return cut_short(api_body({make_entry("犬", "いぬ", "dog")}), "application/json"); },
     "ConnectionError: "},
    {"NeverAnswers", [](FakeServices& s) { return s.silent(); }, "Timeout: "},
    {"Status500", [](FakeServices&) { return reply("{}", "application/json", 500); }, "HTTPError: 500 Server Error"},
    {"Status503", [](FakeServices&) { return reply("busy", "text/plain", 503); }, "HTTPError: 503 Server Error"},
    {"GarbageJson", [](FakeServices&) { return reply("<html>not json</html>", "application/json"); }, "JSONDecodeError: "},
    {"TruncatedJson", [](FakeServices&) { return reply(R"({"meta": {"status": 200}, "data": [{"slug": "犬")", "application/json"); },
     "JSONDecodeError: "},
    {"ServiceStatus", [](FakeServices&) { return reply(R"({"meta": {"status": 404}, "data": []})", "application/json"); },
     std::string("ServiceError: ") + build_config::SERVICE_LABEL + " が status=404 を返しました。"},
    {"RedirectLoop", [](FakeServices&) { return redirect_loop(); }, "TooManyRedirects: "},
    {"RedirectToFile", [](FakeServices&) { return redirect_to("file:///etc/passwd"); }, "InvalidURL: Redirect to a file: URL refused"},
    {"RedirectToFtp", [](FakeServices&) { return redirect_to("ftp://127.0.0.1/words", 301); }, "InvalidURL: Redirect to a ftp: URL refused"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ApiFaultsInTheWindow, ::testing::ValuesIn(API_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// API bodies in other charsets, or with bytes that are not valid, are shown as decoded.
TEST_F(WindowFaults, ApiBodiesAreShownAsDecoded) {
  search_cat_first();
  const std::string dog = api_body({make_entry("犬", "いぬ", "dog")});
  std::string broken = dog;
  broken.insert(broken.find("いぬ"), "\xff");
  const struct {
    const char* name;
    std::string body;
    std::string type;
    QString headword;
  } cases[] = {
      {"Shift_JIS", encode_as(dog, "Shift_JIS"), "application/json; charset=Shift_JIS", "犬  【いぬ】"},
      {"EUC-JP", encode_as(dog, "EUC-JP"), "application/json; charset=EUC-JP", "犬  【いぬ】"},
      {"invalid UTF-8", broken, "application/json", "犬  【\uFFFDいぬ】"},
      {"unknown charset", broken, "application/json; charset=x-no-such", "犬  【\uFFFDいぬ】"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.set_api_handler("犬", first_page(reply(c.body, c.type)));
    search("犬");
    EXPECT_TRUE(status().startsWith("「犬」1件（")) << status().toStdString();
    EXPECT_TRUE(view_text().startsWith(c.headword)) << view_text().toStdString();
    EXPECT_TRUE(view_text().contains("1. [іменник] uk:dog\n")) << view_text().toStdString();
  }
  expect_usable_afterwards();
}

struct PageFault {
  const char* name;
  std::function<Handler(FakeServices&)> page;
  std::string notice_start;
};

void PrintTo(const PageFault& f, std::ostream* os) { *os << f.name; }

class SearchPageFaultsInTheWindow : public WindowFaults, public ::testing::WithParamInterface<PageFault> {};

// A failed search page: the entries shown without examples, and the notice under them.
TEST_P(SearchPageFaultsInTheWindow, ShowTheEntriesAndTheNotice) {
  search_cat_first();
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  services.set_search_handler("犬", GetParam().page(services));
  search("犬");

  EXPECT_EQ(status(), "「犬」1件（Google翻訳（無料））");
  EXPECT_TRUE(view_text().contains("1. [іменник] uk:dog\n")) << view_text().toStdString();
  EXPECT_FALSE(view_text().contains("走る"));
  const QString last_line = view_text().section('\n', -1);
  EXPECT_TRUE(last_line.startsWith(QString::fromStdString("（例文を取得できませんでした: " + GetParam().notice_start)))
      << last_line.toStdString();
  EXPECT_TRUE(last_line.endsWith("）"));
  EXPECT_EQ(error_log(), "");

  // The same word again, with its page back: the examples come with it.
  services.set_search_handler("犬", reply(DOG_PAGE, "text/html; charset=utf-8"));
  search("犬");
  EXPECT_TRUE(view_text().contains("犬が走る")) << view_text().toStdString();
  expect_usable_afterwards();
}

const PageFault PAGE_FAULTS[] = {
    {"ClosedMidBody", [](FakeServices&) { return cut_short(DOG_PAGE, "text/html"); }, "ConnectionError: "},
    {"NeverAnswers", [](FakeServices& s) { return s.silent(); }, "Timeout: "},
    {"Status500", [](FakeServices&) { return reply("oops", "text/html", 500); }, "HTTPError: 500 Server Error"},
    {"Status503", [](FakeServices&) { return reply("busy", "text/html", 503); }, "HTTPError: 503 Server Error"},
    {"RedirectLoop", [](FakeServices&) { return redirect_loop(); }, "TooManyRedirects: "},
    {"RedirectToFile", [](FakeServices&) { return redirect_to("file:///etc/passwd"); }, "InvalidURL: Redirect to a file: URL refused"},
    {"RedirectToFtp", [](FakeServices&) { return redirect_to("ftp://127.0.0.1/search"); }, "InvalidURL: Redirect to a ftp: URL refused"},
};

INSTANTIATE_TEST_SUITE_P(Faults, SearchPageFaultsInTheWindow, ::testing::ValuesIn(PAGE_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// Search pages are read in the charset they declare; invalid bytes become U+FFFD; and a
// 30 MB page is read whole.
TEST_F(WindowFaults, SearchPagesAreReadAsDecoded) {
  // The fake compresses with brotli, which the client accepts: for 30 MB that alone takes
  // about two seconds, longer than the short time-out.
  search_cat_first(60s);
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  std::string broken = DOG_PAGE;
  broken.insert(broken.find("走る"), "\xff");
  const std::string padded = std::string("<html><body><!-- ") + std::string(30u * 1024u * 1024u, 'x') + " -->" + DOG_PAGE;
  const struct {
    const char* name;
    std::string page;
    std::string type;
    QString example;
  } cases[] = {
      {"Shift_JIS", encode_as(DOG_PAGE, "Shift_JIS"), "text/html; charset=Shift_JIS", "犬が走る"},
      {"EUC-JP", encode_as(DOG_PAGE, "EUC-JP"), "text/html; charset=EUC-JP", "犬が走る"},
      {"invalid UTF-8", broken, "text/html; charset=utf-8", "犬が\uFFFD走る"},
      {"unknown charset", broken, "text/html; charset=x-no-such", "犬が\uFFFD走る"},
      {"30 MB", padded, "text/html", "犬が走る"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.set_search_handler("犬", reply(c.page, c.type));
    window->search_field()->setText("犬");
    QTest::keyClick(window->search_field(), Qt::Key_Return);
    // Time enough to move and parse 30 MB on a busy machine under a sanitizer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->state().busy; }, 120000));
    EXPECT_TRUE(status().startsWith("「犬」1件（")) << status().toStdString();
    EXPECT_TRUE(view_text().contains(c.example)) << view_text().toStdString();
    EXPECT_TRUE(view_text().contains("uk:The dog runs.")) << view_text().toStdString();
    EXPECT_FALSE(view_text().contains("例文を取得できませんでした"));
  }
  expect_usable_afterwards();
}

struct TranslationFault {
  const char* name;
  std::function<Handler(FakeServices&)> endpoint;
  std::string warning_start;
};

void PrintTo(const TranslationFault& f, std::ostream* os) { *os << f.name; }

class TranslationFaultsInTheWindow : public WindowFaults,
                                     public ::testing::WithParamInterface<TranslationFault> {};

// A failed translation: the warning on the status line, the English in the view, nothing cached.
TEST_P(TranslationFaultsInTheWindow, ShowTheWarningAndTheEnglish) {
  search_cat_first();
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  services.set_translation_handler(GetParam().endpoint(services));
  search("犬");

  const std::string shown = status().toStdString();
  EXPECT_TRUE(shown.starts_with("⚠ 一部未翻訳: " + GetParam().warning_start)) << shown;
  EXPECT_TRUE(view_text().contains("1. [іменник] dog\n")) << view_text().toStdString();
  EXPECT_EQ(window->count_label()->text(), "1件表示中（これで全部です）");
  EXPECT_EQ(error_log(), "");
  expect_cache_unchanged();

  services.set_translation_handler({});
  expect_usable_afterwards();
}

const TranslationFault TRANSLATION_FAULTS[] = {
    {"ClosedMidBody", [](FakeServices&) { return cut_short(R"([[["uk:dog","dog"]],null,"en"])", "application/json"); },
     "Google翻訳に接続できません: "},
    {"NeverAnswers", [](FakeServices& s) { return s.silent(); }, "Google翻訳に接続できません: "},
    {"Status503", [](FakeServices&) { return reply("", "text/plain", 503); }, "Google翻訳エラー 503"},
    {"RateLimited", [](FakeServices&) { return reply("", "text/plain", 429); },
     "無料のGoogle翻訳が回数制限に達しました。Google APIキーかDeepL APIキーを入力してください。"},
    {"RedirectToFile", [](FakeServices&) { return redirect_to("file:///etc/passwd"); },
     "Google翻訳に接続できません: Redirect to a file: URL refused"},
};

INSTANTIATE_TEST_SUITE_P(Faults, TranslationFaultsInTheWindow, ::testing::ValuesIn(TRANSLATION_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer of the wrong shape is not an engine failure: the search ends with the error and
// the cache is not written.
TEST_F(WindowFaults, GarbageTranslationAnswerEndsTheSearchWithTheError) {
  search_cat_first();
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  services.set_translation_handler(reply("<html>busy</html>", "application/json"));
  search("犬");

  EXPECT_TRUE(status().startsWith("エラー: JSONDecodeError: ")) << status().toStdString();
  EXPECT_TRUE(status().endsWith(QString::fromStdString(LOG_SUFFIX)));
  EXPECT_NE(error_log().find("word=犬\nJSONDecodeError: "), std::string::npos) << error_log();
  expect_cache_unchanged();

  services.set_translation_handler({});
  expect_usable_afterwards();
}

// A DeepL request redirected to another host goes on without the key, and the key shows
// nowhere: not on the status line, not in the log.
TEST_F(WindowFaults, DeepLRedirectedToAnotherHostLosesTheKey) {
  search_cat_first();
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  std::atomic<int> moved_hits = 0;
  std::atomic<bool> key_arrived = false;
  std::string other_host = services.origin();
  other_host.replace(other_host.find("127.0.0.1"), 9, "localhost");
  services.set_translation_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/v2/translate" && req.get_header_value("Host").starts_with("127.0.0.1")) {
      res.set_redirect(other_host + "/v2/moved", 307);
      return;
    }
    ++moved_hits;
    if (req.has_header("Authorization")) key_arrived = true;
    res.status = req.has_header("Authorization") ? 200 : 403;
    res.set_content(R"({"translations": [{"text": "uk:dog"}]})", "application/json");
  });
  const auto deepl = std::find_if(ENGINES.begin(), ENGINES.end(), [](const auto& e) { return e.code == "deepl"; });
  window->engine_box()->setCurrentIndex(static_cast<int>(deepl - ENGINES.begin()));
  window->deepl_key_field()->setText("secret-deepl-key");
  search("犬");

  EXPECT_EQ(moved_hits, 1);
  EXPECT_FALSE(key_arrived);
  EXPECT_EQ(status(), "⚠ 一部未翻訳: DeepL エラー 403（APIキーが正しくありません）");
  EXPECT_TRUE(view_text().contains("1. [іменник] dog\n")) << view_text().toStdString();
  EXPECT_EQ(error_log().find("secret-deepl-key"), std::string::npos);
  expect_cache_unchanged();

  services.set_translation_handler({});
  window->engine_box()->setCurrentIndex(0);
  window->deepl_key_field()->clear();
  expect_usable_afterwards();
}

}  // namespace

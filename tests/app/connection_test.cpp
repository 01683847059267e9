// A search talks to each service as a browser would: one kept-alive connection per service
// for the whole session, and one request to the keyless engine per batch of up to 25 texts.
#include "window_fixture.h"

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int PAGE_ENTRIES = 8;  // three API pages before the portion has 20 entries
constexpr int SENSES = 3;

// One request as the server saw it: what was asked, and from which client port.
struct Seen {
  std::string what;
  int port;
  std::size_t lines = 0;
};

// A fake that notes every request. A real server keeps a connection open for many requests;
// the library's default closes it after five.
class CountingServer {
 public:
  CountingServer() {
    fake.server.set_keep_alive_max_count(1000);
    fake.server.set_keep_alive_timeout(60);
  }

  void note(const httplib::Request& req, std::string what, std::size_t lines = 0) {
    std::lock_guard guard(_lock);
    _seen.push_back({std::move(what), req.remote_port, lines});
  }
  std::vector<Seen> seen() const {
    std::lock_guard guard(_lock);
    return _seen;
  }
  std::set<int> ports() const {
    std::set<int> out;
    for (const Seen& s : seen()) out.insert(s.port);
    return out;
  }

  FakeServer fake;

 private:
  mutable std::mutex _lock;
  std::vector<Seen> _seen;
};

DictionaryEntry entry(int page, int i) {
  const std::string word = "語" + std::to_string(page) + "_" + std::to_string(i);
  DictionaryEntry senses = DictionaryEntry::array();
  for (int s = 1; s <= SENSES; ++s)
    senses.push_back({{"english_definitions", {"meaning " + std::to_string(page) + "." + std::to_string(i) +
                                                  "." + std::to_string(s)}},
                      {"parts_of_speech", {"Noun"}}});
  return {{"slug", word}, {"japanese", {{{"word", word}, {"reading", "ご"}}}}, {"senses", senses}};
}

class Connections : public WindowTest {
 protected:
  void SetUp() override {
    dictionary.fake.server.Get("/api/v1/search/words", [this](const httplib::Request& req, httplib::Response& res) {
      const int page = std::stoi(req.get_param_value("page"));
      dictionary.note(req, "api " + std::to_string(page));
      DictionaryEntry data = DictionaryEntry::array();
      if (page <= 4)
        for (int i = 0; i < PAGE_ENTRIES; ++i) data.push_back(entry(page, i));
      res.set_content(DictionaryEntry{{"meta", {{"status", 200}}}, {"data", data}}.dump(), "application/json");
    });
    dictionary.fake.server.Get(R"(/search/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      dictionary.note(req, "html " + (req.has_param("page") ? req.get_param_value("page") : std::string("1")));
      res.set_content("<html><body></body></html>", "text/html; charset=utf-8");
    });
    translation.fake.server.Get("/translate_a/single", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string q = req.get_param_value("q");
      std::istringstream lines(q);
      std::string line, answer;
      std::size_t count = 0;
      while (std::getline(lines, line)) answer += (count++ ? "\nuk:" : "uk:") + line;
      translation.note(req, "translate", count);
      const nlohmann::json body = nlohmann::json::array({nlohmann::json::array({{answer, q}}), nullptr, "en"});
      res.set_content(body.dump(), "application/json");
    });
    dictionary.fake.start();
    translation.fake.start();
  }

  void open_window() {
    WindowConfig cfg = config();
    cfg.service_origin = dictionary.fake.origin();
    cfg.translator.free_origin = translation.fake.origin();
    window = std::make_unique<MainWindow>(cfg);
    window->show();
  }

  CountingServer dictionary;
  CountingServer translation;
};

std::vector<std::string> whats(const std::vector<Seen>& seen) {
  std::vector<std::string> out;
  for (const Seen& s : seen) out.push_back(s.what);
  return out;
}

std::vector<std::size_t> lines(const std::vector<Seen>& seen) {
  std::vector<std::size_t> out;
  for (const Seen& s : seen) out.push_back(s.lines);
  return out;
}

TEST_F(Connections, AThreePageSearchKeepsOneConnectionPerServiceAndSendsOneRequestPerBatch) {
  open_window();
  search("語");
  ASSERT_EQ(window->state().entries.size(), 3u * PAGE_ENTRIES);

  EXPECT_EQ(whats(dictionary.seen()),
            (std::vector<std::string>{"api 1", "html 1", "api 2", "html 2", "api 3", "html 3"}));
  EXPECT_EQ(dictionary.ports().size(), 1u) << "the dictionary session opened more than one connection";
  // 72 definitions: batches of 25, 25 and 22, one request each, every line answered.
  EXPECT_EQ(lines(translation.seen()), (std::vector<std::size_t>{25, 25, 22}));
  EXPECT_EQ(translation.ports().size(), 1u) << "the translation session opened more than one connection";
  EXPECT_TRUE(view_text().contains("uk:meaning 3.7.3"));

  // A further load goes on over the same two connections and sends only the new texts.
  more();
  EXPECT_EQ(window->state().entries.size(), 4u * PAGE_ENTRIES);
  EXPECT_EQ(whats(dictionary.seen()),
            (std::vector<std::string>{"api 1", "html 1", "api 2", "html 2", "api 3", "html 3", "api 4",
                                      "html 4", "api 5"}));
  EXPECT_EQ(dictionary.ports().size(), 1u);
  EXPECT_EQ(lines(translation.seen()), (std::vector<std::size_t>{25, 25, 22, 24}));
  EXPECT_EQ(translation.ports().size(), 1u);
}

}  // namespace

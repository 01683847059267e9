// Translation services that echo the key they were sent, as the user meets them in the window:
// no 8 consecutive characters of a key on the status line, in its tooltip or in the error log.
#include "window_fixture.h"

#include "support/key_leak.h"
#include "translation/translator.h"

#include <algorithm>

namespace {

const std::string G = "AIzaSyD-PROBEKEY0123456789abcdefghijkl";
const std::string D = "0f6b3c9e-2d4a-4b8c-9e1f-7a2b3c4d5e6f:fx";

// Writes every byte as a percent escape, even letters that need none: "A" becomes "%41". The key
// then shares no run of characters with its plain form. The unsigned loop variable keeps the
// shifted value within HEX for bytes above 127.
std::string escaped(const std::string& s) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out;
}

// One service answer and what the window may make of it: how the status begins and whether the
// error log gets an entry.
struct WindowEcho {
  std::string name;
  std::string engine;
  FakeHandler answer;
  std::string status_start;
  bool logged;  // a failure that ends the search is written to the log
};

// GoogleTest prints a failing case by its name through this instead of dumping its bytes.
void PrintTo(const WindowEcho& c, std::ostream* os) { *os << c.name; }

std::vector<WindowEcho> window_echoes() {
  std::vector<WindowEcho> cases;
  const std::string warning = "⚠ 一部未翻訳: ";
  // The key is 38 characters long, so it covers positions 170 to 207, 190 to 227 or 199 to 236.
  // Each range crosses position 200; a message cut there would hold 30, 10 or 1 of its characters.
  for (std::size_t before : {170u, 190u, 199u}) {
    cases.push_back({"google 500 with the key after " + std::to_string(before) + " code points", "google",
                     reply(std::string(before, '.') + G + " sent", "text/plain", 500),
                     warning + "Google API エラー 500: ", false});
  }
  // The escaped key has to be recognised too: the status shows *** where it stood.
  cases.push_back({"google 500 with the escaped key", "google", reply("key=" + escaped(G), "text/plain", 500),
                   warning + "Google API エラー 500: key=***", false});
  // The body breaks off inside a JSON string after 20 characters of the key, so parsing fails with
  // part of the key at hand. Unlike the HTTP errors above, this ends the search and is logged.
  cases.push_back({"google 200 cut inside the key", "google",
                   reply(R"({"data": {"translations": [{"translatedText": ")" + G.substr(0, 20), "application/json"),
                   "エラー: JSONDecodeError: ", true});
  cases.push_back({"deepl 200 cut inside the key", "deepl",
                   reply(R"({"translations": [{"text": ")" + D.substr(0, 30), "application/json"),
                   "エラー: JSONDecodeError: ", true});
  return cases;
}

class KeyEchoInTheWindow : public WindowTest, public ::testing::WithParamInterface<WindowEcho> {
 protected:
  // A log that was never written reads as empty, which is what the cases with logged set to false
  // expect.
  std::string error_log() const {
    const std::string path = window->paths().error_log;
    return std::filesystem::exists(path) ? read_text_file(path) : "";
  }
};

TEST_P(KeyEchoInTheWindow, ShowsNoPartOfTheKey) {
  const WindowEcho& c = GetParam();
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  services.set_translation_handler(c.answer);
  open();
  const auto engine = std::find_if(ENGINES.begin(), ENGINES.end(), [&](const auto& e) { return e.code == c.engine; });
  // The position in ENGINES is used as the index in the box, so both have to keep the same order.
  window->engine_box()->setCurrentIndex(static_cast<int>(engine - ENGINES.begin()));
  // Unticked before the keys are entered.
  window->remember_keys_box()->setChecked(false);
  window->google_key_field()->setText(QString::fromStdString(G));
  // Both keys are filled in whichever engine is chosen, and both are looked for below.
  window->deepl_key_field()->setText(QString::fromStdString(D));
  search("犬");

  const std::string shown = status().toStdString();
  EXPECT_TRUE(shown.starts_with(c.status_start)) << shown;
  const std::string log = error_log();
  EXPECT_EQ(!log.empty(), c.logged) << log;
  // Checks the three places where an error text can surface. key_part_in() gives an empty string
  // when it finds nothing, so a failure prints the piece that came through.
  for (const std::string& text : {shown, window->status_label()->toolTip().toStdString(), log}) {
    EXPECT_EQ(key_part_in(text, G), "") << text;
    EXPECT_EQ(key_part_in(text, D), "") << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Echoes, KeyEchoInTheWindow, ::testing::ValuesIn(window_echoes()),
                         [](const auto& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores. The cast
                           // matters because isalnum is undefined for negative char values.
                           for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace

/*
 * Runs an AnkiConnect client against local fake servers and checks what it sends, returns and
 * throws. A test starts a FakeAnki, or a FakeServer with one fixed reply to a POST on "/", builds
 * a client on its address and makes a call. The outcome is then read from the return value, from
 * what the fake recorded, or from the AnkiError caught: kind() names the sort of error, down()
 * tells an unreachable Anki from one that answered, and what() holds the text. The fake must be
 * set up before the call, as the client talks to it at once.
 */
#include "anki/anki_connect.h"

#include "support/fake_anki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Two meanings in each language let the tests check pairing by position, and the angle brackets in
// the second show whether card text is escaped.
const KeptWord CAT = {"猫", "ねこ", {"кіт", "кішка <мила>"}, {"cat", "female cat"}, "2026-12-17"};

TEST(AnkiAddress, OnlyASchemeAHostAndAPort) {
  EXPECT_EQ(anki_address("http://127.0.0.1:8765"), "http://127.0.0.1:8765/");
  EXPECT_EQ(anki_address("HTTP://LocalHost:8765/"), "http://localhost:8765/");
  EXPECT_EQ(anki_address("http://[::1]:8765"), "http://[::1]:8765/");
  EXPECT_EQ(anki_address("https://anki.lan"), "https://anki.lan/");
  // Refused are a missing or foreign scheme, an empty host, user info, a path, a query, a space in
  // the host, and ports outside 1 to 65535, here 0 and 99999.
  for (const char* refused : {"", "127.0.0.1:8765", "ftp://127.0.0.1", "http://", "http://u:p@127.0.0.1:8765",
                              "http://127.0.0.1:8765/x", "http://127.0.0.1:8765?a", "http://127.0.0.1:0",
                              "http://127.0.0.1:99999", "http://bad host", "file:///etc/passwd"}) {
    EXPECT_EQ(anki_address(refused), std::nullopt) << refused;
  }
  // The constructor applies a check of its own, so a client for a file address never comes to
  // exist.
  EXPECT_THROW(AnkiConnect("file:///x"), AnkiError);
}

TEST(AnkiConnectTest, NamesOfDecksModelsAndFieldsAsVersionSixActions) {
  FakeAnki anki;
  AnkiConnect client(anki.address());
  EXPECT_THAT(client.deck_names(), ElementsAre("Default", "日本語"));
  EXPECT_THAT(client.model_names(), ElementsAre("Basic", "Vocab"));
  EXPECT_THAT(client.model_field_names("Vocab"), ElementsAre("Word", "Meaning", "Notes"));
  const auto requests = anki.requests();
  // The size is asserted before indexing; requests are kept in call order, so index 2 is the third
  // call.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2], nlohmann::json::parse(R"({"action": "modelFieldNames", "version": 6,
                                                    "params": {"modelName": "Vocab"}})"));
}

TEST(AnkiConnectTest, ANoteIsAddedOnceAndADuplicateIsSeenBeforeAdding) {
  FakeAnki anki;
  AnkiConnect client(anki.address());
  const AnkiNote note = note_of(CAT, "日本語", "Basic", {"Front", "Back"}, false, "velmori_uk");
  // The same question is asked before and after adding. The answer turns from true to false
  // because the fake now holds the note.
  ASSERT_TRUE(client.can_add(note));
  EXPECT_GT(client.add_note(note), 0);
  EXPECT_FALSE(client.can_add(note));
  ASSERT_EQ(anki.notes().size(), 1u);
  // The front joins word and reading with a line break tag. The back numbers the meanings from 1,
  // and their own angle brackets become entities, so they show as text and are not read as markup.
  EXPECT_EQ(anki.notes()[0], nlohmann::json::parse(R"({"deckName": "日本語", "modelName": "Basic",
      "fields": {"Front": "猫<br>ねこ", "Back": "1. кіт<br>2. кішка &lt;мила&gt;"},
      "tags": ["velmori_uk"], "options": {"allowDuplicate": false}})"));
  // Adding anyway is refused by Anki with its error.
  try {
    client.add_note(note);
    FAIL();
  } catch (const AnkiError& e) {
    // Anki did answer, so a refusal must not count as Anki being down.
    EXPECT_FALSE(e.down());
    EXPECT_THAT(e.what(), HasSubstr("duplicate"));
  }
}

TEST(AnkiConnectTest, TheEnglishGoesOnTheBackWhenAskedAndOtherFieldsStayEmpty) {
  // With the flag set, each meaning is followed by the English at the same position: the first
  // gives "1. кіт [cat]".
  const AnkiNote note = note_of(CAT, "d", "Vocab", {"Word", "Meaning", "Notes"}, true, "velmori_uk");
  ASSERT_EQ(note.fields.size(), 3u);
  EXPECT_EQ(note.fields[1].second, "1. кіт [cat]<br>2. кішка &lt;мила&gt; [female cat]");
  // A field beyond the first two stays in the note under its name with an empty value.
  EXPECT_EQ(note.fields[2], std::make_pair(std::string("Notes"), std::string()));
  // Front and back need two fields, so a model with one is refused.
  EXPECT_THROW(note_of(CAT, "d", "One", {"Only"}, false, "t"), AnkiError);
}

TEST(AnkiConnectTest, AnErrorAnswerIsAnkisOwnText) {
  FakeAnki anki;
  anki.fail_with("collection is not available");
  AnkiConnect client(anki.address());
  try {
    client.deck_names();
    FAIL();
  } catch (const AnkiError& e) {
    EXPECT_EQ(e.kind(), "AnkiError");
    EXPECT_STREQ(e.what(), "collection is not available");
  }
}

TEST(AnkiConnectTest, ARefusedConnectionAndASlowAnswerMeanAnkiIsDown) {
  try {
    AnkiConnect(refused_address()).deck_names();
    FAIL();
  } catch (const AnkiError& e) {
    EXPECT_TRUE(e.down()) << e.kind();
  }
  FakeAnki anki;
  // The fake holds back its answer, so the client's 200 ms limit must end the call. Without that
  // limit the test would hang until the client's default time-out.
  anki.hold();
  try {
    AnkiConnect(anki.address(), std::chrono::milliseconds(200)).deck_names();
    FAIL();
  } catch (const AnkiError& e) {
    EXPECT_TRUE(e.down()) << e.kind();
  }
  // Released after the check, since an earlier release could let the answer arrive in time.
  anki.release();
}

TEST(AnkiConnectTest, ARedirectIsNeverFollowed) {
  FakeServer elsewhere;
  int reached = 0;
  // The target would give a valid empty list, so a client that followed the redirect would return
  // normally and run into FAIL.
  elsewhere.server.Post("/", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content(R"({"result": [], "error": null})", "application/json");
  });
  elsewhere.start();
  FakeServer anki;
  // A 307 keeps the method and body, so a followed redirect would arrive as a POST and be counted.
  anki.server.Post("/", redirect_to(elsewhere.origin() + "/", 307));
  anki.start();
  try {
    AnkiConnect(anki.origin()).deck_names();
    FAIL();
  } catch (const AnkiError& e) {
    EXPECT_EQ(e.kind(), "AnkiAddress");
  }
  EXPECT_EQ(reached, 0);
}

TEST(AnkiConnectTest, AnswersOfAnotherShapeAreErrors) {
  // In turn: no JSON at all, an array in place of the object, names that are numbers, and an
  // object without its error member.
  for (const char* body : {"not json", "[1]", R"({"result": [1, 2], "error": null})", R"({"result": ["a"]})"}) {
    FakeServer server;
    server.server.Post("/", reply(body));
    server.start();
    EXPECT_THROW(AnkiConnect(server.origin()).deck_names(), AnkiError) << body;
  }
}

// Hostile answers: nested past the depth any recursive code may see, an error that is
// markup or megabytes long, more deck names than any dialog should list.
TEST(AnkiConnectTest, HostileAnswersAreRefusedOrCutNeverCrash) {
  struct Case {
    std::string body;
    std::string said;  // empty: only that it fails
  };
  // The outer object adds one level to the arrays, so a depth of 65 makes 66 levels.
  const auto nested = [](std::size_t depth) {
    return R"({"result": )" + std::string(depth, '[') + std::string(depth, ']') + R"(, "error": null})";
  };
  const std::vector<Case> cases = {
      {nested(65), "nested too deeply"},
      {nested(100000), "nested too deeply"},
      {R"({"result": null, "error": )" + std::string(100000, '[') + std::string(100000, ']') + "}", "nested too deeply"},
  };
  for (const Case& c : cases) {
    FakeServer server;
    server.server.Post("/", reply(c.body));
    server.start();
    try {
      AnkiConnect(server.origin()).deck_names();
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test. The size is
      // printed because a body can hold 200000 brackets.
      ADD_FAILURE() << c.body.size();
    } catch (const AnkiError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.said));
    }
  }
  // Nested to the limit is still an answer.
  FakeServer deep;
  // 63 arrays inside the object make 64 levels. The error member is not null, so the call still
  // throws.
  deep.server.Post("/", reply(R"({"result": [], "error": )" + std::string(63, '[') + std::string(63, ']') + "}"));
  deep.start();
  EXPECT_THROW(AnkiConnect(deep.origin()).deck_names(), AnkiError);
}

TEST(AnkiConnectTest, AnErrorIsOneLineOfAFewHundredCharacters) {
  FakeAnki anki;
  anki.fail_with("<img src=\"/dev/zero\">\n" + std::string(7u << 20, 'x'));
  try {
    AnkiConnect(anki.address()).deck_names();
    FAIL();
  } catch (const AnkiError& e) {
    const std::string what = e.what();
    // The 8 spare bytes leave room for the closing ellipsis, which takes 3 bytes in UTF-8.
    EXPECT_LE(what.size(), AnkiConnect::MAX_MESSAGE + 8);
    // The line break has become a space, while the markup stays as plain characters.
    EXPECT_THAT(what, HasSubstr("<img src=\"/dev/zero\"> x"));
    EXPECT_THAT(what, ::testing::EndsWith("…"));
  }
}

TEST(AnkiConnectTest, DeckNamesAreCappedAndSaySo) {
  FakeAnki anki;
  std::vector<std::string> decks;
  for (std::size_t i = 0; i < AnkiConnect::MAX_NAMES + 5; ++i) decks.push_back("deck" + std::to_string(i));
  // One overlong name checks the limit on a name's length apart from the limit on their number.
  decks[0] = std::string(5000, 'd');
  anki.set_decks(decks);
  bool cut = false;
  const auto names = AnkiConnect(anki.address()).deck_names(&cut);
  EXPECT_TRUE(cut);
  ASSERT_EQ(names.size(), AnkiConnect::MAX_NAMES);
  EXPECT_EQ(names[0].size(), AnkiConnect::MAX_NAME);
  anki.set_decks({"Default"});
  // Set to true first, so the false below proves that the client writes the flag on an uncut list
  // too.
  cut = true;
  EXPECT_EQ(AnkiConnect(anki.address()).deck_names(&cut).size(), 1u);
  EXPECT_FALSE(cut);
}

}  // namespace

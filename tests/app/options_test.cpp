/*
 * Checks how Options links the widgets, the settings file and the credential store. start() writes
 * a settings file, loads it and applies the start values; save() and prepare() then push the
 * choices out, and prepare() also fills a Translator. Store answers arrive later through the event
 * loop, so each of these helpers settles before a test looks at fields or entries. The tests share
 * one store service, which is cleared before and after each of them. The case without a store runs
 * in a child process with a session bus that cannot be reached.
 */
#include "app/options.h"

#include "app/credential_store.h"
#include "fake_key_store.h"
#include "app/settings.h"
#include "store_test_support.h"
#include "support/fake_server.h"
#include "translation/translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using store_test::TEST_SERVICE;

const QString NO_STORE_TEXT = QString::fromUtf8(Options::STORE_UNAVAILABLE_TEXT);

// The keys and the engine given here are only placeholders until prepare() replaces them. The
// cache path comes from the caller, so each test keeps its cache in its own directory.
Translator make_translator(const std::string& cache_path) {
  TranslatorConfig config;
  config.cache_path = cache_path;
  return Translator("", "", "auto", config);
}

// Holds real widgets without a window, so Options is tested apart from the main window.
class OptionsTest : public ::testing::Test {
 public:
  // Qt needs an application object before a widget is built. The widgets are members of the
  // fixture, so SetUp() would be too late.
  static void SetUpTestSuite() { store_test::ensure_app(); }

  void SetUp() override {
    // The child has no store to reach, so clearing and probing it would only fail.
    if (store_test::in_child()) return;
    clear_store();
    // not_found is the answer of a working, empty store. No answer or another outcome stops the
    // test here, with a message that says what is needed.
    const auto answer = store_test::wait_answer([&](KeyStore::Callback done) { probe.read("google_key", done); });
    ASSERT_TRUE(answer && answer->outcome == KeyStore::Outcome::not_found)
        << "needs an unlocked Secret Service on the session bus (scripts/test provides one)";
  }
  void TearDown() override {
    if (!store_test::in_child()) clear_store();
  }
  // Both accounts are removed, so a key written by one test cannot fill a field in the next.
  void clear_store() {
    for (const char* account : {"google_key", "deepl_key"}) store_test::remove_now(store, account);
  }

  // The settings file holds `settings_json`; the window starts.
  void start(const std::string& settings_json) {
    // The file must exist before load(), and the settings must be loaded before Options applies
    // them. A test may call this repeatedly; each call builds a new Options over the same widgets,
    // while the collected statuses are kept.
    write_text_file(settings_path, settings_json);
    settings = SettingsRecord::load(settings_path);
    options = std::make_unique<Options>(
        OptionWidgets{&examples, &keep_en, &engine, &remember_keys, &google_key, &deepl_key},
        settings, store, [this](QString text) { statuses.push_back(text); });
    options->apply_startup_values();
    // The keys come from the store asynchronously, so the fields have their final text only after
    // this.
    settle();
  }

  // The store has answered everything asked of it.
  void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !options->store_pending(); }, 30000)); }
  void save() {
    // Saving also starts store requests; without settling, a test could read an entry before it is
    // written or deleted.
    options->save_settings();
    settle();
  }
  void prepare(Translator& translator) {
    options->prepare(translator);
    settle();
  }

  std::string file_text() const { return read_text_file(settings_path); }
  // What reached the store, through a handle of its own.
  std::optional<std::string> stored(const char* account) { return store_test::read_now(probe, account); }

  TempDir home;
  // Initialised from home, which therefore has to be declared before it. The child test points it
  // at its own directory.
  std::string settings_path = home.file(".velmori_uk.json");
  QCheckBox examples, keep_en, remember_keys;
  QComboBox engine;
  QLineEdit google_key, deepl_key;
  SettingsRecord settings;
  CredentialStore store{TEST_SERVICE};
  CredentialStore probe{TEST_SERVICE};
  std::vector<QString> statuses;
  // Declared last, so it is destroyed first, while the widgets, settings and store it works with
  // still exist.
  std::unique_ptr<Options> options;
};

// Start-up only reads: the record stays an empty object until save() adds the four choices.
// Members that were absent are added in the order engine, keep_en, remember_keys, show_examples.
TEST_F(OptionsTest, EmptySettingsGiveTheDefaults) {
  start("{}");
  EXPECT_TRUE(examples.isChecked());
  EXPECT_FALSE(keep_en.isChecked());
  EXPECT_TRUE(remember_keys.isChecked());
  ASSERT_EQ(engine.count(), static_cast<int>(ENGINES.size()));
  for (int i = 0; i < engine.count(); ++i)
    EXPECT_EQ(engine.itemText(i).toStdString(), ENGINES[i].display_name);
  EXPECT_EQ(engine.currentIndex(), 0);
  EXPECT_EQ(options->selected_engine(), "auto");
  EXPECT_EQ(google_key.text(), "");
  EXPECT_EQ(deepl_key.text(), "");
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(settings.data(), nlohmann::ordered_json::object()) << "start-up sets no member";

  save();
  EXPECT_EQ(file_text(),
            R"({"engine": "auto", "keep_en": false, "remember_keys": true, "show_examples": true})");
}

// The box is a pointer to member, because the cases are built before any fixture exists; the test
// applies it to its own instance.
struct StoredFlag {
  const char* label;
  const char* settings_json;
  QCheckBox OptionsTest::*box;
  bool ticked;
};

class OptionsFlagTest : public OptionsTest, public ::testing::WithParamInterface<StoredFlag> {};

TEST_P(OptionsFlagTest, StoredValueTicksByTruthiness) {
  start(GetParam().settings_json);
  EXPECT_EQ((this->*GetParam().box).isChecked(), GetParam().ticked) << GetParam().settings_json;
}

// null, false, 0, 0.0 and empty text, lists and objects untick a box; other values tick it. So the
// text "0" ticks while the number 0 does not, and an object with one member ticks even if that
// member is 0.
INSTANTIATE_TEST_SUITE_P(
    Values, OptionsFlagTest,
    ::testing::Values(
        StoredFlag{"KeepEnAnyWords", R"({"keep_en": "no"})", &OptionsTest::keep_en, true},
        StoredFlag{"KeepEnEmptyText", R"({"keep_en": ""})", &OptionsTest::keep_en, false},
        StoredFlag{"KeepEnNull", R"({"keep_en": null})", &OptionsTest::keep_en, false},
        StoredFlag{"KeepEnEmptyList", R"({"keep_en": []})", &OptionsTest::keep_en, false},
        StoredFlag{"KeepEnObject", R"({"keep_en": {"a": 0}})", &OptionsTest::keep_en, true},
        StoredFlag{"ExamplesZero", R"({"show_examples": 0})", &OptionsTest::examples, false},
        StoredFlag{"ExamplesZeroText", R"({"show_examples": "0"})", &OptionsTest::examples, true},
        StoredFlag{"ExamplesFalse", R"({"show_examples": false})", &OptionsTest::examples, false},
        StoredFlag{"ExamplesEmptyObject", R"({"show_examples": {}})", &OptionsTest::examples, false},
        StoredFlag{"RememberZeroPointZero", R"({"remember_keys": 0.0})", &OptionsTest::remember_keys, false},
        StoredFlag{"RememberNumber", R"({"remember_keys": 2})", &OptionsTest::remember_keys, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(OptionsTest, StoredEngineCodeIsSelected) {
  for (std::size_t i = 0; i < ENGINES.size(); ++i) {
    // Wraps the code in quotes to form JSON, for example {"engine": "auto"}, so each known code is
    // tried through the file.
    start(R"({"engine": ")" + ENGINES[i].code + R"("})");
    EXPECT_EQ(engine.currentIndex(), static_cast<int>(i)) << ENGINES[i].code;
    EXPECT_EQ(options->selected_engine(), ENGINES[i].code);
  }
}

// The values are raw JSON: two texts, a number and null. "AUTO" shows that codes are compared with
// case. The first engine is only selected in the box; the stored value is replaced when the user's
// choices are saved.
TEST_F(OptionsTest, UnknownEngineSelectsTheFirstAndStaysUntilTheNextSave) {
  for (const char* stored : {R"("yandex")", R"("AUTO")", "3", "null"}) {
    start(std::string(R"({"font_size": 20, "engine": )") + stored + "}");
    EXPECT_EQ(engine.currentIndex(), 0) << stored;
    // dump() gives the JSON text back, so it can be compared with the raw value whatever its type.
    EXPECT_EQ(settings.data().at("engine").dump(), stored);
    settings.save_conf();  // the start-up write of the window
    EXPECT_EQ(file_text(), std::string(R"({"font_size": 20, "engine": )") + stored + "}");

    save();
    // The engine changes in its old place after font_size, and the three absent members follow.
    EXPECT_EQ(file_text(), R"({"font_size": 20, "engine": "auto", "keep_en": false, )"
                           R"("remember_keys": true, "show_examples": true})");
  }
}

// A member that exists keeps its place, so show_examples stays second and turns from 1 to false.
// The absent ones are appended after font_size.
TEST_F(OptionsTest, SaveWritesTheChoicesInOrderAndKeepsOtherMembers) {
  start(R"({"zzz": [1, "猫"], "show_examples": 1, "font_size": 20})");
  // Index 2 is used below both in the box and in ENGINES, so there must be at least three engines.
  ASSERT_GE(engine.count(), 3);
  engine.setCurrentIndex(2);
  keep_en.setChecked(true);
  examples.setChecked(false);
  remember_keys.setChecked(false);
  save();
  EXPECT_EQ(file_text(), R"({"zzz": [1, "猫"], "show_examples": false, "font_size": 20, "engine": ")" +
                             ENGINES[2].code +
                             R"(", "keep_en": true, "remember_keys": false})");

  // Nothing selected counts as the first engine.
  engine.setCurrentIndex(-1);
  save();
  EXPECT_EQ(settings.data().at("engine"), "auto");
}

// One start-up with keys in the settings file. For the store, nullopt means no entry at all, which
// is different from an entry with empty text.
struct Migration {
  const char* label;
  bool remember;
  std::optional<std::string> google_in_store;  // before start-up
  std::string google_field, deepl_field;       // after start-up
  std::optional<std::string> google_after, deepl_after;
};

class OptionsMigrationTest : public OptionsTest, public ::testing::WithParamInterface<Migration> {};

TEST_P(OptionsMigrationTest, KeysFromTheSettingsFileMoveToTheStore) {
  const Migration& c = GetParam();
  // Written before start(), so Options finds the entry while it moves the keys.
  if (c.google_in_store) {
    ASSERT_TRUE(store_test::write_now(probe, "google_key", *c.google_in_store));
  }
  // The first key has blanks around it, and remember_keys stands between the two keys, so the file
  // check also shows that removing its neighbours leaves it intact.
  start(std::string(R"({"google_key": "  g-file-5e1a ", "remember_keys": )") +
        (c.remember ? "true" : "false") + R"(, "deepl_key": "d-file-77c0"})");

  EXPECT_EQ(google_key.text().toStdString(), c.google_field);
  EXPECT_EQ(deepl_key.text().toStdString(), c.deepl_field);
  EXPECT_EQ(stored("google_key"), c.google_after);
  EXPECT_EQ(stored("deepl_key"), c.deepl_after);
  EXPECT_FALSE(settings.contains("google_key"));
  EXPECT_FALSE(settings.contains("deepl_key"));
  settings.save_conf();  // the start-up write of the window
  EXPECT_EQ(file_text(), std::string(R"({"remember_keys": )") + (c.remember ? "true" : "false") + "}");
  EXPECT_TRUE(statuses.empty());
}

// With remembering on, the field keeps the blanks but the store gets the trimmed key. With it off,
// the fields are filled and nothing is added to the store, yet the keys still leave the file. An
// existing entry wins over the file and is left as it is, even with remembering off.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsMigrationTest,
    ::testing::Values(
        Migration{"RememberOn", true, std::nullopt, "  g-file-5e1a ", "d-file-77c0", "g-file-5e1a",
                  "d-file-77c0"},
        Migration{"RememberOff", false, std::nullopt, "  g-file-5e1a ", "d-file-77c0", std::nullopt,
                  std::nullopt},
        Migration{"StoreEntryWins", true, "g-store-c3d9", "g-store-c3d9", "d-file-77c0",
                  "g-store-c3d9", "d-file-77c0"},
        Migration{"StoreEntryWinsRememberOff", false, "g-store-c3d9", "g-store-c3d9", "d-file-77c0",
                  "g-store-c3d9", std::nullopt},
        // An empty entry is an entry: the user emptied the field and saved.
        Migration{"EmptyStoreEntryWins", true, "", "", "d-file-77c0", "", "d-file-77c0"}),
    [](const auto& info) { return std::string(info.param.label); });

// Start-up with remembering off still shows keys that are already stored; it does not delete them.
TEST_F(OptionsTest, StoredKeysFillTheFields) {
  ASSERT_TRUE(store_test::write_now(probe, "google_key", "g-stored-1b2c"));
  ASSERT_TRUE(store_test::write_now(probe, "deepl_key", "d-stored-3d4e:fx"));
  start(R"({"remember_keys": false})");
  EXPECT_EQ(google_key.text(), "g-stored-1b2c");
  EXPECT_EQ(deepl_key.text(), "d-stored-3d4e:fx");
}

TEST_F(OptionsTest, PrepareSavesAndHandsOverTrimmedKeysAndEngine) {
  start("{}");
  // U+3000 is the ideographic space that Japanese input produces, so trimming must cover more than
  // ASCII blanks.
  google_key.setText(QString::fromUtf8("\u3000 g-typed-8a9b\t"));
  deepl_key.setText("");
  engine.setCurrentIndex(static_cast<int>(ENGINES.size()) - 1);

  Translator translator = make_translator(home.file("cache.json"));
  prepare(translator);
  EXPECT_EQ(translator.google_key, "g-typed-8a9b");
  EXPECT_EQ(translator.deepl_key, "");
  EXPECT_EQ(translator.engine, ENGINES.back().code);
  EXPECT_EQ(stored("google_key"), "g-typed-8a9b");
  // The entry must exist and be empty. At the next start an empty entry still counts as the user's
  // choice, while a missing one would let a key from the settings file in.
  EXPECT_EQ(stored("deepl_key"), std::optional<std::string>("")) << "an empty key is written too";
  EXPECT_EQ(settings.data().at("engine"), ENGINES.back().code);
  // The typed key belongs in the store and must not appear in the settings file.
  EXPECT_EQ(file_text().find("g-typed-8a9b"), std::string::npos);
}

TEST_F(OptionsTest, UntickingRememberDeletesBothEntriesButTheKeysStillServe) {
  ASSERT_TRUE(store_test::write_now(probe, "google_key", "g-forget-6f70"));
  ASSERT_TRUE(store_test::write_now(probe, "deepl_key", "d-forget-8192"));
  start("{}");
  // Changing the box is not enough; the entries are deleted when prepare() saves the choice.
  remember_keys.setChecked(false);

  Translator translator = make_translator(home.file("cache.json"));
  prepare(translator);
  EXPECT_EQ(stored("google_key"), std::nullopt);
  EXPECT_EQ(stored("deepl_key"), std::nullopt);
  // The fields still hold the keys, so the translator gets them although the store no longer does.
  EXPECT_EQ(translator.google_key, "g-forget-6f70");
  EXPECT_EQ(translator.deepl_key, "d-forget-8192");
  EXPECT_EQ(settings.data().at("remember_keys"), false);

  // Deleting entries that are already gone is no failure.
  prepare(translator);
  EXPECT_TRUE(statuses.empty());
}

// --- No credential store on this system: keys serve the run only, said once; keys of
// the settings file stay there while remembering is on, since no store took them.

TEST_F(OptionsTest, DISABLED_ChildWithoutStore) {
  // The DISABLED_ prefix keeps this out of normal runs. The check also covers a run that includes
  // disabled tests but is not the child.
  if (!store_test::in_child()) GTEST_SKIP() << "runs only as a child of WithoutStore...";
  // The parent has already put a settings file here. start() writes its argument to this path, so
  // the same text is read and passed back.
  settings_path = store_test::child_home() + "/.velmori_uk.json";
  start(read_text_file(settings_path));
  EXPECT_EQ(google_key.text(), "g-nostore-a1f3");
  EXPECT_EQ(deepl_key.text(), "d-nostore-b2e4");
  EXPECT_EQ(statuses, std::vector<QString>{NO_STORE_TEXT});
  EXPECT_TRUE(settings.contains("google_key"));
  settings.save_conf();

  deepl_key.setText(" d-nostore-typed-c3d5 ");
  Translator translator = make_translator(store_test::child_home() + "/cache.json");
  // Called twice on purpose: the second call meets the missing store again and must not add
  // another status.
  prepare(translator);
  prepare(translator);
  EXPECT_EQ(translator.google_key, "g-nostore-a1f3");
  EXPECT_EQ(translator.deepl_key, "d-nostore-typed-c3d5");
  EXPECT_EQ(statuses, std::vector<QString>{NO_STORE_TEXT}) << "said once per run";

  // A typed key has nowhere to be kept without a store, so it must not appear in any file of the
  // child's home. The key that came from the file stays there while remembering is on.
  EXPECT_EQ(store_test::child_files_containing("d-nostore-typed-c3d5"), std::vector<std::string>{});
  EXPECT_NE(read_text_file(settings_path).find("g-nostore-a1f3"), std::string::npos);

  // Remembering off: the keys leave the settings file.
  remember_keys.setChecked(false);
  // Saving with remembering off removes the keys from the file, and the number of statuses stays
  // at one.
  prepare(translator);
  EXPECT_EQ(statuses.size(), 1u);
  for (const char* key : {"g-nostore-a1f3", "d-nostore-b2e4", "d-nostore-typed-c3d5"})
    EXPECT_EQ(store_test::child_files_containing(key), std::vector<std::string>{}) << key;
}

TEST_F(OptionsTest, WithoutStoreKeysServeTheRunAndTypedOnesNeverReachTheDisk) {
  SKIP_WITHOUT_CHILD_PROCESSES();
  TempDir child_home;
  write_text_file(child_home.file(".velmori_uk.json"),
                  R"({"google_key": "g-nostore-a1f3", "deepl_key": "d-nostore-b2e4"})");
  // Runs just the one disabled test, with a bus address where nothing listens, so no credential
  // store can be reached.
  const auto run = store_test::run_child("OptionsTest.DISABLED_ChildWithoutStore",
                                         "unix:path=/nonexistent", child_home.path());
  ASSERT_TRUE(run.finished) << "hung without a credential store\n" << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // An exit code of 0 is not enough: a test program also returns it when the filter matches
  // nothing or the test is skipped. This line proves that one test ran and passed.
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  // Searched again after the child has ended, so anything written during its shutdown is found
  // too.
  for (const char* key : {"g-nostore-a1f3", "d-nostore-b2e4", "d-nostore-typed-c3d5"})
    EXPECT_EQ(store_test::files_containing(child_home.path(), key), std::vector<std::string>{}) << key;
  // The last prepare() in the child ran with remembering off, so only the four choices remain and
  // both keys are gone.
  EXPECT_EQ(read_text_file(child_home.file(".velmori_uk.json")),
            R"({"engine": "auto", "keep_en": false, "remember_keys": false, "show_examples": true})");
}

}  // namespace

// The window against a key store that answers late, stalls or never answers.
#include "fake_key_store.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QTimer>

#include <functional>

namespace {

const char* const KEYS_FILE = R"({"google_key": "g-file-4a1c", "deepl_key": "d-file-9e07"})";

class WindowStore : public WindowTest {
 protected:
  MainWindow& open_with_store() {
    WindowConfig c = config();
    c.key_store = store;
    window = std::make_unique<MainWindow>(c);
    window->show();
    return *window;
  }

  bool store_settled() {
    return QTest::qWaitFor([this] { return store->unanswered() == 0; }, 10000);
  }

  std::string settings_file() const { return read_text_file(home.file(".velmori_uk.json")); }
  bool file_holds(const std::string& text) const { return settings_file().find(text) != std::string::npos; }
  bool file_holds_a_key() const { return file_holds("\"google_key\"") || file_holds("\"deepl_key\""); }

  std::shared_ptr<FakeKeyStore> store = std::make_shared<FakeKeyStore>();
};

// --- At most one worker, whatever the store does while an action starts.

struct Interleaved {
  const char* name;
  std::function<void(MainWindow&)> act;
};

TEST_F(WindowStore, NoSecondActionStartsWhileOneStarts) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  services.set_pages("犬", {numbered_entries(1, 20), numbered_entries(21, 3)});
  services.set_pages("日本", {numbered_entries(100, 4)});
  const Interleaved cases[] = {
      {"word link", [](MainWindow& w) { w.search_word("猫"); }},
      {"history step", [](MainWindow& w) { w.go_back(); }},
      {"further load", [](MainWindow& w) { w.more_words(); }},
      {"second search", [](MainWindow& w) { w.run_search(); }},
      {"completion", [](MainWindow& w) { emit w.completer()->activated(QStringLiteral("猫")); }},
      {"Return key", [](MainWindow& w) { QTest::keyClick(w.search_field(), Qt::Key_Return); }},
  };
  for (const Interleaved& c : cases) {
    SCOPED_TRACE(c.name);
    open_with_store();
    ASSERT_TRUE(store_settled());
    search("猫");
    search("犬");
    ASSERT_TRUE(store_settled());
    const int before = window->workers_started();

    // The other action waits in the event loop; the search begins with the store
    // still to answer, and its worker is held at its first request.
    bool acted = false;
    QTimer::singleShot(0, window.get(), [&] {
      acted = true;
      c.act(*window);
    });
    services.hold_api();
    window->search_field()->setText("日本");
    window->run_search();
    ASSERT_TRUE(services.wait_for_held_request());
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted; }));
    QCoreApplication::processEvents();
    services.release_api();
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(store_settled());
    QCoreApplication::processEvents();

    EXPECT_EQ(window->workers_started(), before + 1);
    EXPECT_EQ(window->state().word, "日本");
    EXPECT_EQ(window->state().entries.size(), 4u);
    EXPECT_EQ(window->count_label()->text(), "4件表示中（これで全部です）");
    window.reset();
  }
}

// --- A store that never answers: the window goes on and never waits for it.

TEST_F(WindowStore, StoreThatNeverAnswersFreezesNothing) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  write_text_file(home.file(".velmori_uk.json"), KEYS_FILE);
  store->mode = FakeKeyStore::Mode::silent;

  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  open_with_store();
  EXPECT_FALSE(fired) << "start-up ran the event loop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired; })) << "the event loop does not run";
  EXPECT_EQ(window->google_key_field()->text(), "g-file-4a1c");
  EXPECT_EQ(window->deepl_key_field()->text(), "d-file-9e07");

  window->deepl_key_field()->setText(" d-typed-31b8 ");
  fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  window->search_field()->setText("猫");
  window->run_search();
  EXPECT_FALSE(fired) << "the search ran the event loop";
  EXPECT_TRUE(window->state().busy);
  EXPECT_FALSE(window->search_button()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(status(), "「猫」1件（Google翻訳（無料））");
  EXPECT_EQ(window->translator().google_key, "g-file-4a1c");
  EXPECT_EQ(window->translator().deepl_key, "d-typed-31b8");
  EXPECT_GT(store->unanswered(), 0);
  // Nothing confirmed them: the keys wait in the settings file.
  EXPECT_TRUE(file_holds("g-file-4a1c"));
  EXPECT_TRUE(file_holds("d-file-9e07"));

  // A next start with a store that answers takes them over.
  window.reset();
  store = std::make_shared<FakeKeyStore>();
  open_with_store();
  ASSERT_TRUE(store_settled());
  EXPECT_EQ(window->google_key_field()->text(), "g-file-4a1c");
  EXPECT_EQ(store->entries, (std::map<std::string, std::string>{{"deepl_key", "d-file-9e07"},
                                                                {"google_key", "g-file-4a1c"}}));
  EXPECT_FALSE(file_holds_a_key());
}

// --- Keys of the settings file leave it only once the store holds them.

struct StalledStart {
  const char* name;
  FakeKeyStore::Mode mode;  // during start-up
  int failures;             // of the first operations
  bool search_before_resume;
};

TEST_F(WindowStore, KeysSurviveAStalledStartUpAndReachTheStoreAtTheNextSave) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  const StalledStart cases[] = {
      {"stalled, resumed, then a search", FakeKeyStore::Mode::stalled, 0, false},
      {"stalled, a search, then resumed", FakeKeyStore::Mode::stalled, 0, true},
      {"reads fail, then a search", FakeKeyStore::Mode::answering, 2, true},
      {"reads and the moves fail, then a search", FakeKeyStore::Mode::answering, 4, true},
  };
  for (const StalledStart& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<FakeKeyStore>();
    store->mode = c.mode;
    store->failures = c.failures;
    write_text_file(home.file(".velmori_uk.json"), KEYS_FILE);
    open_with_store();
    EXPECT_EQ(window->google_key_field()->text(), "g-file-4a1c");
    EXPECT_EQ(window->deepl_key_field()->text(), "d-file-9e07");
    EXPECT_TRUE(file_holds("g-file-4a1c")) << settings_file();
    EXPECT_TRUE(file_holds("d-file-9e07")) << settings_file();

    if (c.search_before_resume) {
      search("猫");
      EXPECT_EQ(window->translator().google_key, "g-file-4a1c");
      EXPECT_EQ(window->translator().deepl_key, "d-file-9e07");
    }
    if (c.mode == FakeKeyStore::Mode::stalled) {
      EXPECT_TRUE(file_holds("g-file-4a1c")) << settings_file();
      store->resume();
    }
    ASSERT_TRUE(store_settled());
    if (c.failures >= 4) {
      // Every try so far failed: the keys are still in the file, for the next save.
      EXPECT_TRUE(file_holds("g-file-4a1c")) << settings_file();
      EXPECT_TRUE(file_holds("d-file-9e07")) << settings_file();
      EXPECT_TRUE(store->entries.empty());
      search("猫");
      ASSERT_TRUE(store_settled());
    }
    if (!c.search_before_resume) {
      search("猫");
      ASSERT_TRUE(store_settled());
    }
    EXPECT_EQ(store->entries, (std::map<std::string, std::string>{{"deepl_key", "d-file-9e07"},
                                                                  {"google_key", "g-file-4a1c"}}));
    EXPECT_FALSE(file_holds_a_key()) << settings_file();

    // The next start finds them in the store.
    window.reset();
    open_with_store();
    ASSERT_TRUE(store_settled());
    EXPECT_EQ(window->google_key_field()->text(), "g-file-4a1c");
    EXPECT_EQ(window->deepl_key_field()->text(), "d-file-9e07");
    window.reset();
  }
}

TEST_F(WindowStore, LateAnswersFillOnlyTheFieldsNobodyTouched) {
  store->entries = {{"google_key", "g-store-77aa"}, {"deepl_key", ""}};
  store->mode = FakeKeyStore::Mode::stalled;
  write_text_file(home.file(".velmori_uk.json"), KEYS_FILE);
  open_with_store();
  window->google_key_field()->setText("g-typed-05d2");
  store->resume();
  ASSERT_TRUE(store_settled());
  EXPECT_EQ(window->google_key_field()->text(), "g-typed-05d2");
  // An entry the store holds wins over the settings file, an empty one too.
  EXPECT_EQ(window->deepl_key_field()->text(), "");
  EXPECT_EQ(store->entries.at("deepl_key"), "");
  EXPECT_FALSE(file_holds("d-file-9e07")) << settings_file();
}

TEST_F(WindowStore, AFailedSaveConcernsThatSaveOnly) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  open_with_store();
  ASSERT_TRUE(store_settled());
  window->google_key_field()->setText("g-typed-6c3e");
  store->failures = 2;
  search("猫");
  ASSERT_TRUE(store_settled());
  EXPECT_TRUE(store->entries.empty());

  search("猫");
  ASSERT_TRUE(store_settled());
  EXPECT_EQ(store->entries, (std::map<std::string, std::string>{{"deepl_key", ""}, {"google_key", "g-typed-6c3e"}}));
  EXPECT_FALSE(file_holds("g-typed-6c3e"));
}

// --- No credential store at all (every operation fails): nothing is said about it
// until there is a key to store.

TEST_F(WindowStore, WithoutAStoreTheFirstStartSaysNothingUntilThereIsAKeyToStore) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  const QString no_store = QString::fromUtf8(Options::STORE_UNAVAILABLE_TEXT);
  store->failures = 1000;
  open_with_store();
  ASSERT_TRUE(store_settled());
  EXPECT_EQ(status(), "");

  // The search's save tries to store the empty fields and fails: still nothing to tell.
  // The search is held, so anything the store's answers show stays in sight.
  const auto held_search = [&] {
    services.hold_api();
    window->search_field()->setText("猫");
    window->run_search();
    ASSERT_TRUE(services.wait_for_held_request());
    ASSERT_TRUE(store_settled());
  };
  held_search();
  EXPECT_EQ(status(), "「猫」を検索中…");
  services.release_api();
  ASSERT_TRUE(wait_idle());

  // Unticking the box deletes the entries, which fails too; that stores nothing either.
  window->remember_keys_box()->setChecked(false);
  held_search();
  EXPECT_EQ(status(), "「猫」を検索中…");
  services.release_api();
  ASSERT_TRUE(wait_idle());

  // A typed key is one to store.
  window->remember_keys_box()->setChecked(true);
  window->deepl_key_field()->setText("d-typed-5a01");
  held_search();
  EXPECT_EQ(status(), no_store);
  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->translator().deepl_key, "d-typed-5a01");
  EXPECT_FALSE(file_holds("d-typed-5a01"));
}

// Keys of an old settings file are keys to store: said at once.
TEST_F(WindowStore, WithoutAStoreKeysOfTheSettingsFileAreToldAtStart) {
  write_text_file(home.file(".velmori_uk.json"), KEYS_FILE);
  store->failures = 1000;
  open_with_store();
  ASSERT_TRUE(store_settled());
  EXPECT_EQ(status(), QString::fromUtf8(Options::STORE_UNAVAILABLE_TEXT));
  EXPECT_EQ(window->google_key_field()->text(), "g-file-4a1c");
}

}  // namespace

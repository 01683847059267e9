/*
 * Gives window tests a complete application whose network, pauses and files are under their
 * control. A test sets its fake pages, opens the window from config(), then drives it with
 * search() and more(), which use real key and mouse events and run the event loop until the worker
 * is done. After that the status line and the view can be read directly. The helpers dereference
 * the window, so it must be opened first.
 */
#pragma once

#include "app/credential_store.h"
#include "app/main_window.h"
#include "app/result_view.h"
#include "fake_services.h"
#include "store_test_support.h"
#include "support/fake_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

// Records every pause asked for, from any thread, and never waits.
class PauseLog {
 public:
  // The function keeps a pointer to this log, so the log must outlive whatever holds the function.
  std::function<void(double)> recorder() {
    return [this](double seconds) {
      std::lock_guard guard(_lock);
      _pauses.push_back(seconds);
    };
  }
  // Returns a copy made under the lock, so a caller can go through it while other threads still
  // record.
  std::vector<double> pauses() const {
    std::lock_guard guard(_lock);
    return _pauses;
  }

 private:
  mutable std::mutex _lock;
  std::vector<double> _pauses;
};

// A real main window against the fake services, with its files in a temporary home.
class WindowTest : public ::testing::Test {
 protected:
  // Returned by value, so a test can change single fields before it builds the window.
  WindowConfig config() {
    WindowConfig config;
    config.service_origin = services.origin();
    config.client_pause = client_pauses.recorder();
    config.translator.free_origin = services.origin();
    config.translator.google_origin = services.origin();
    config.translator.deepl_free_origin = services.origin();
    config.translator.deepl_origin = services.origin();
    config.translator.pause = translator_pauses.recorder();
    config.home = home.path();
    config.credential_service = _credential_service;
    config.kanjidic_path = VELMORI_FIXTURES_DIR "/kanjidic2_excerpt.xml";
    config.enamdict_path = VELMORI_FIXTURES_DIR "/enamdict_excerpt.euc-jp";
    config.kanji_card_delay_ms = 0;
    // Files are read right after the handlers that write them; the thread is tested apart.
    config.writer_timing.at_once = true;
    return config;
  }

  // On a second call the new window is built before the old one is destroyed; reset the window
  // first where that order matters.
  MainWindow& open() {
    window = std::make_unique<MainWindow>(config());
    window->show();
    return *window;
  }

  bool wait_idle() {
    return QTest::qWaitFor([this] { return !window->state().busy; }, 20000);
  }

  void search(const QString& word) {
    window->search_field()->setText(word);
    QTest::keyClick(window->search_field(), Qt::Key_Return);
    // Busy must be set as soon as the key event returns; otherwise wait_idle() would succeed at
    // once, before the search had begun.
    ASSERT_TRUE(window->state().busy);
    ASSERT_TRUE(wait_idle());
  }

  void more() {
    QTest::mouseClick(window->more_button(), Qt::LeftButton);
    ASSERT_TRUE(window->state().busy);
    ASSERT_TRUE(wait_idle());
  }

  QString status() const { return window->status_label()->text(); }
  QString view_text() const { return window->result_view()->document()->toPlainText(); }

  QTextBlock block_starting(const QString& text) const {
    const QTextDocument* doc = window->result_view()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      if (b.text().startsWith(text)) return b;
    }
    return {};
  }

  // The character format of the character at the start of `text` in the view.
  QTextCharFormat format_at(const QString& text) const {
    const QTextDocument* doc = window->result_view()->document();
    const QTextCursor found = doc->find(text);
    if (found.isNull()) return {};
    QTextCursor probe(const_cast<QTextDocument*>(doc));
    // charFormat() describes the character before the cursor, so a match at position 0 is probed
    // from position 1.
    probe.setPosition(found.selectionStart() + 1);
    return probe.charFormat();
  }

  // Keys that one test remembers must not reach the next one.
  void TearDown() override {
    // Destroyed before the removals, so the window cannot store a key after them.
    window.reset();
    CredentialStore store(_credential_service);
    store_test::remove_now(store, "google_key");
    store_test::remove_now(store, "deepl_key");
  }

  // Members are destroyed in reverse order, so the home, services and logs declared here outlive
  // the window that uses them.
  TempDir home;
  FakeServices services;
  PauseLog client_pauses;
  PauseLog translator_pauses;
  std::unique_ptr<MainWindow> window;

 private:
  std::string _credential_service =
      std::string("velmori_uk_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

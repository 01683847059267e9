#pragma once

#include "window_fixture.h"

#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>

#include <string>
#include <vector>

// The real window with the save dialog and message boxes recorded, and ways
// to point at text in the result view.
class ReaderWindow : public WindowTest {
 protected:
  struct Shown {
    QString title;
    QString text;
  };

  MainWindow& open_reader(std::optional<keep::Writer::Timing> writer = std::nullopt) {
    WindowConfig c = config();
    if (writer) c.writer_timing = *writer;
    c.ask_save_path = [this](QWidget*, const QString& suggested, const QString& folder) {
      suggestions.push_back(suggested);
      folders.push_back(folder);
      return answer;
    };
    c.show_info = [this](QWidget*, const QString& title, const QString& text) { informed.push_back({title, text}); };
    c.show_warning = [this](QWidget*, const QString& title, const QString& text) { warned.push_back({title, text}); };
    window = std::make_unique<MainWindow>(c);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }

  QWidget* viewport() const { return window->result_view()->viewport(); }

  // The middle of the character at `index` of the first `text` in the view,
  // in viewport coordinates.
  QPoint point_at(const QString& text, int index = 0) const {
    ResultView* view = window->result_view();
    const QTextCursor found = view->document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor probe(view->document());
    probe.setPosition(found.selectionStart() + index);
    const QRect left = view->cursorRect(probe);
    probe.setPosition(found.selectionStart() + index + 1);
    const QRect right = view->cursorRect(probe);
    return {(left.left() + right.left()) / 2, left.center().y()};
  }

  // Selects the first `text` in the view.
  void select(const QString& text) {
    const QTextCursor found = window->result_view()->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    window->result_view()->setTextCursor(found);
  }

  QString answer;
  std::vector<QString> suggestions;
  std::vector<QString> folders;  // where each dialog started; empty: its own default
  std::vector<Shown> informed;
  std::vector<Shown> warned;
};

// An entry with further forms and a cross-reference note.
inline DictionaryEntry cat_with_forms() {
  DictionaryEntry entry = make_entry("猫", "ねこ", "cat");
  entry["japanese"].push_back({{"word", "ネコ"}, {"reading", "ねこ"}});
  entry["japanese"].push_back({{"reading", "にゃんこ"}});
  entry["senses"][0]["see_also"] = {"子猫 1", "猫舌 【ねこじた】"};
  return entry;
}

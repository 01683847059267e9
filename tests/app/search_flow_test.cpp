/*
 * Runs whole searches through the main window against scripted services and checks what the user
 * would see: text, styles, status line, count label, buttons and scroll position. A test first
 * sets the pages that the services will return, then opens the window and searches or loads more.
 * The window's state carries the word, entries, next page and done flag from one load to the next,
 * and most checks compare it with the display. To look at a load in progress, a test holds the
 * API, waits for the request to arrive and releases it later.
 */
#include "window_fixture.h"

#include "app/status_texts.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>

namespace {

// One headword block whose word, reading and meaning match the first entry of cat_page(), so its
// sentence can be attached to that entry. The list items are joined without spaces and appear as
// 猫が好き.
const char* const CAT_PAGE = R"(<html><body>
<div class="concept_light">
  <div class="concept_light-representation"><span class="furigana">ねこ</span><span class="text">猫</span></div>
  <div class="meaning-wrapper">
    <span class="meaning-meaning">cat</span>
    <div class="sentence"><ul class="japanese"><li>猫</li><li>が</li><li>好き</li></ul>
      <span class="english">I like cats.</span></div>
  </div>
</div></body></html>)";

// One entry plus 19 numbered ones make 20, which leaves the search open for a further load. A
// first page with a single entry, as in the translation failure test, ends the search at once.
std::vector<DictionaryEntry> cat_page() {
  auto entries = numbered_entries(1, 19);
  entries.insert(entries.begin(), make_entry("猫", "ねこ", "cat"));
  return entries;
}

class SearchFlow : public WindowTest {};

TEST_F(SearchFlow, SearchShowsStyledRowsStatusCountAndButtons) {
  services.set_pages("猫", {cat_page()});
  services.set_search_page("猫", 1, CAT_PAGE);
  open();
  // The spaces around the word are trimmed before it is used; the state and the status line hold
  // the bare word.
  search("  猫 ");

  EXPECT_EQ(window->state().word, "猫");
  EXPECT_EQ(window->state().entries.size(), 20u);
  EXPECT_EQ(status(), "「猫」20件（Google翻訳（無料））");
  EXPECT_EQ(window->count_label()->text(), "20件表示中");
  EXPECT_TRUE(window->search_button()->isEnabled());
  EXPECT_TRUE(window->more_button()->isEnabled());
  QPushButton* embedded = window->result_view()->more_button();
  ASSERT_NE(embedded, nullptr);
  EXPECT_TRUE(embedded->isEnabled());
  EXPECT_EQ(embedded->text(), "More Words ＞");
  // One search page after the one API page, and no wait for a second API page.
  EXPECT_EQ(client_pauses.pauses(), std::vector<double>{0.3});

  const QString text = view_text();
  // The uk: prefix marks a line that went through the scripted translation, which tells it apart
  // from English that was left as it came.
  EXPECT_TRUE(text.startsWith("猫  【ねこ】   常用 / JLPT N5\n1. [іменник] uk:cat\n猫が好き\nuk:I like cats.\n\n"))
      << text.left(200).toStdString();
  // U+FFFC is the character that holds the embedded button's place in the text. It stands on its
  // own line between the last entry and the footer.
  EXPECT_TRUE(text.endsWith(QString::fromStdString("\n\n\uFFFC\n" + ResultView::footer_text())))
      << text.right(120).toStdString();

  const QTextCharFormat head = format_at("猫  【");
  EXPECT_EQ(head.foreground().color().name(), "#1f4e8c");
  EXPECT_EQ(head.font().family(), "Noto Sans CJK JP");
  // The headword size is the base size plus 4, here 18 + 4.
  EXPECT_EQ(head.font().pointSize(), 22);
  EXPECT_TRUE(head.font().bold());
  const QTextCharFormat uk = format_at("uk:cat");
  EXPECT_EQ(uk.foreground().color().name(), "#0b6b3a");
  EXPECT_EQ(uk.font().family(), "DejaVu Sans");
  EXPECT_EQ(uk.font().pointSize(), 18);
  const QTextCharFormat pos = format_at("[іменник]");
  EXPECT_TRUE(pos.font().italic());
  EXPECT_EQ(pos.foreground().color().name(), "#666666");
  EXPECT_EQ(format_at("常用").foreground().color().name(), "#777777");
  EXPECT_EQ(format_at("猫が好き").font().family(), "Noto Sans CJK JP");

  const QTextBlock head_line = block_starting("猫  【");
  EXPECT_EQ(head_line.blockFormat().topMargin(), 14);
  const QTextBlock sense = block_starting("1. [іменник] uk:cat");
  EXPECT_EQ(sense.blockFormat().leftMargin(), 48);
  EXPECT_EQ(sense.blockFormat().textIndent(), -24);
  EXPECT_EQ(sense.blockFormat().topMargin(), 2 + 3);  // the head's 2 below, the sense's 3 above
  const QTextBlock ex_jp = block_starting("猫が好き");
  EXPECT_EQ(ex_jp.blockFormat().leftMargin(), 48);
  EXPECT_EQ(ex_jp.blockFormat().textIndent(), 0);
  EXPECT_EQ(ex_jp.blockFormat().topMargin(), 4);
  EXPECT_EQ(ex_jp.next().blockFormat().topMargin(), 0);
  EXPECT_EQ(ex_jp.next().next().blockFormat().topMargin(), 4);  // the gap after ex_uk gets its 4 below

  // Further loads possible, and the view at the top.
  EXPECT_FALSE(window->state().done);
  EXPECT_EQ(window->state().next_page, 2);
  EXPECT_EQ(window->result_view()->verticalScrollBar()->value(), 0);
}

TEST_F(SearchFlow, FurtherLoadWithNewEntriesPutsTheFirstNewHeadwordAtTheTop) {
  // The second page is numbered from 100 so that nothing in it repeats the first page's entries,
  // giving 20 + 20 = 40.
  services.set_pages("猫", {cat_page(), numbered_entries(100, 20)});
  open();
  search("猫");
  more();

  EXPECT_EQ(window->state().entries.size(), 40u);
  EXPECT_EQ(window->state().next_page, 3);
  EXPECT_EQ(status(), "「猫」40件（Google翻訳（無料））");
  EXPECT_EQ(window->count_label()->text(), "40件表示中");
  ResultView* view = window->result_view();
  const QTextBlock first_new = block_starting("語100");
  ASSERT_TRUE(first_new.isValid());
  const int top = static_cast<int>(view->document()->documentLayout()->blockBoundingRect(first_new).top());
  EXPECT_GT(top, 0);
  // The scroll bar cannot go past its maximum, hence the min(). The next check then requires that
  // this limit was not reached, so that the new headword really is at the top.
  EXPECT_EQ(view->verticalScrollBar()->value(), std::min(top, view->verticalScrollBar()->maximum()));
  EXPECT_EQ(view->verticalScrollBar()->value(), top) << "the view is tall enough below the first new entry";
  // The first new headword is the top line of the viewport.
  EXPECT_EQ(view->cursorForPosition(QPoint(5, 20)).block().blockNumber(), first_new.blockNumber());
}

TEST_F(SearchFlow, FurtherLoadWithOnlyDuplicatesShowsEverythingAgainFromTheTop) {
  auto again = cat_page();
  // The same forms with their names in another order are the same entries.
  for (auto& entry : again) {
    auto& form = entry["japanese"][0];
    // The right side is built from the old form in full before the assignment replaces it.
    form = DictionaryEntry{{"reading", form["reading"]}, {"word", form["word"]}};
  }
  services.set_pages("猫", {cat_page(), again});
  open();
  search("猫");
  // Counted before the second load, so that an equal count afterwards shows that no line was sent
  // for translation again.
  const int translated_before = static_cast<int>(services.translated_lines().size());
  more();

  EXPECT_EQ(status(), "これ以上の見出しはありません。");
  EXPECT_EQ(window->state().entries.size(), 20u);
  // A page of duplicates does not end the search. The page number still moves on to 3, so another
  // load would not fetch the same page again.
  EXPECT_FALSE(window->state().done);
  EXPECT_EQ(window->state().next_page, 3);
  EXPECT_TRUE(window->more_button()->isEnabled());
  ASSERT_NE(window->result_view()->more_button(), nullptr);
  EXPECT_TRUE(window->result_view()->more_button()->isEnabled());
  EXPECT_EQ(window->result_view()->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(view_text().startsWith("猫  【ねこ】"));
  EXPECT_EQ(window->count_label()->text(), "20件表示中");
  // Everything came from the cache.
  EXPECT_EQ(static_cast<int>(services.translated_lines().size()), translated_before);
}

TEST_F(SearchFlow, FurtherLoadWithNoEntriesEndsTheSearch) {
  // With just one page set, the second load receives no entries, and that is what marks the search
  // as done.
  services.set_pages("猫", {cat_page()});
  open();
  search("猫");
  more();

  EXPECT_TRUE(window->state().done);
  EXPECT_EQ(status(), "これ以上の見出しはありません。");
  EXPECT_EQ(window->count_label()->text(), "20件表示中（これで全部です）");
  EXPECT_FALSE(window->more_button()->isEnabled());
  EXPECT_EQ(window->result_view()->more_button(), nullptr);
  // The search pages held no headword blocks, so the notice asks for the received data.
  EXPECT_TRUE(view_text().endsWith(QString::fromStdString(
      "\n\n（これで全部です）\n" + ResultView::footer_text() +
      "\n（例文を解析できませんでした。「受信データを保存」で保存したファイルをお送りください）")))
      << view_text().right(120).toStdString();
  EXPECT_EQ(format_at("（これで全部です）").foreground().color().name(), "#777777");
  // A disabled button does nothing, and neither does the action itself.
  const int hits = services.api_hits();
  // Calling the action directly goes around the disabled button, so the window itself has to
  // refuse once the search is done.
  window->more_words();
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(services.api_hits(), hits);
}

TEST_F(SearchFlow, FailingFirstPageKeepsThePreviousRowsAndLogsTheError) {
  services.set_pages("猫", {cat_page()});
  // The failure is tied to the second word's first page, so the search before it succeeds and
  // leaves rows on screen.
  services.fail_api_page("犬", 1, 500);
  open();
  search("猫");
  const QString before = view_text();
  search("犬");

  EXPECT_EQ(view_text(), before);
  EXPECT_TRUE(status().startsWith("エラー: ")) << status().toStdString();
  EXPECT_TRUE(status().endsWith("（詳細は velmori_uk_error.log）"));
  EXPECT_TRUE(status().contains("500")) << status().toStdString();
  EXPECT_EQ(window->count_label()->text(), "");
  EXPECT_FALSE(window->more_button()->isEnabled());
  // The old rows keep their embedded button, but it is disabled: the state below already belongs
  // to the new word, with no entries and page 1 still to be loaded.
  ASSERT_NE(window->result_view()->more_button(), nullptr);
  EXPECT_FALSE(window->result_view()->more_button()->isEnabled());
  EXPECT_TRUE(window->search_button()->isEnabled());
  EXPECT_EQ(window->state().word, "犬");
  EXPECT_TRUE(window->state().entries.empty());
  EXPECT_EQ(window->state().next_page, 1);

  const QString log = QString::fromStdString(read_text_file(window->paths().error_log));
  // The prefix "エラー: " is five characters long. Removing it and the closing hint leaves the bare
  // error description, which the log must contain too.
  const QString description = status().mid(5, status().size() - 5 - QString("（詳細は velmori_uk_error.log）").size());
  // The log record starts with a time, whose fraction is optional, and the searched word, followed
  // by the description, any further lines and a blank line. The description is escaped because it
  // may hold characters that have a meaning in a pattern.
  const QRegularExpression record("^--- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?  word=犬\n" +
                                  QRegularExpression::escape(description) + "\n(.*\n)*\n$");
  EXPECT_TRUE(record.match(log).hasMatch()) << log.toStdString();
}

TEST_F(SearchFlow, EveryEngineFailingShowsTheWarningAndTheEnglish) {
  services.set_pages("猫", {{make_entry("猫", "ねこ", "cat")}});
  services.fail_translation(500);
  open();
  window->examples_box()->setChecked(false);
  search("猫");

  EXPECT_EQ(status(), "⚠ 一部未翻訳: Google翻訳エラー 500");
  // When translation fails, the English meaning takes the place of the Ukrainian one, without the
  // uk: prefix but in the same colour.
  EXPECT_TRUE(view_text().contains("1. [іменник] cat\n")) << view_text().toStdString();
  EXPECT_EQ(format_at("cat").foreground().color().name(), "#0b6b3a");
  EXPECT_EQ(window->count_label()->text(), "1件表示中（これで全部です）");
}

TEST_F(SearchFlow, NoEntriesAtAll) {
  // No pages are set for the word, so the first load already comes back empty.
  open();
  search("無");

  EXPECT_EQ(view_text(), "見つかりませんでした。");
  EXPECT_EQ(format_at("見つかりませんでした。").foreground().color().name(), "#777777");
  // No line went to a translation engine, so the status names the saved translations as the
  // source.
  EXPECT_EQ(status(), "「無」0件（保存済みの訳）");
  EXPECT_EQ(window->count_label()->text(), "");
  EXPECT_TRUE(window->state().done);
  EXPECT_FALSE(window->more_button()->isEnabled());
  EXPECT_EQ(window->result_view()->more_button(), nullptr);
}

TEST_F(SearchFlow, ActionsDoNothingWhileBusy) {
  services.set_pages("猫", {cat_page()});
  services.set_pages("犬", {{make_entry("犬", "いぬ", "dog")}});
  open();
  search("猫");
  // Held after the first search has finished, so that the further load is the one that gets stuck.
  services.hold_api();
  QTest::mouseClick(window->more_button(), Qt::LeftButton);
  // Waiting until the request has arrived makes sure that the worker is really running when the
  // busy state is checked.
  ASSERT_TRUE(services.wait_for_held_request());
  EXPECT_EQ(status(), "続きの見出しを取得中…");
  EXPECT_FALSE(window->search_button()->isEnabled());
  EXPECT_FALSE(window->more_button()->isEnabled());
  EXPECT_FALSE(window->result_view()->more_button()->isEnabled());
  EXPECT_EQ(window->count_label()->text(), "20件表示中");

  window->search_field()->setText("犬");
  // Enter in the field, a direct run_search() and a direct more_words() are all tried during the
  // load, and none may start anything or change the word.
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  window->run_search();
  window->more_words();
  EXPECT_EQ(window->state().word, "猫");
  EXPECT_EQ(status(), "続きの見出しを取得中…");
  EXPECT_EQ(services.api_hits(), 2);

  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(window->state().word, "猫");
  // Still two requests, one for each page of the first word: the attempts made while busy were
  // dropped, not queued for later.
  EXPECT_EQ(services.api_hits(), 2);
}

TEST_F(SearchFlow, EmptySearchTextDoesNothing) {
  open();
  const std::string settings_before = read_text_file(window->paths().settings);
  // The text includes U+3000, the full-width space, which has to count as blank as well.
  window->search_field()->setText(" \u3000 ");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(services.api_hits(), 0);
  // A search without text must also leave the settings file as it was.
  EXPECT_EQ(read_text_file(window->paths().settings), settings_before);
}

TEST_F(SearchFlow, SearchHandsTheEngineAndTrimmedKeysToTheTranslator) {
  open();
  // The entries of the box follow the order of ENGINES, so index 1 selects ENGINES[1].
  window->engine_box()->setCurrentIndex(1);
  window->google_key_field()->setText("  g-key \t");
  window->deepl_key_field()->setText("\u3000d-key:fx");
  // The word has no results, yet the engine and keys are handed over, since this happens for the
  // search itself and not for its entries.
  search("無");
  EXPECT_EQ(window->translator().engine, ENGINES[1].code);
  EXPECT_EQ(window->translator().google_key, "g-key");
  EXPECT_EQ(window->translator().deepl_key, "d-key:fx");
}

TEST_F(SearchFlow, ExamplesBoxUntickedDuringTheSearchHidesTheExamplesOfThatSearch) {
  services.set_pages("猫", {cat_page()});
  services.set_search_page("猫", 1, CAT_PAGE);
  open();
  services.hold_api();
  window->search_field()->setText("猫");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  // Unticked while the worker is waiting for the API. The box is read again when the rows are
  // shown, so the examples are hidden although the search began with them on.
  window->examples_box()->setChecked(false);
  services.release_api();
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(view_text().contains("猫が好き"));
  // The examples were fetched and attached all the same.
  EXPECT_EQ(client_pauses.pauses(), std::vector<double>{0.3});
  // The examples stay in the entry's data; the box decides just what is displayed.
  EXPECT_TRUE(window->state().entries[0]["senses"][0].contains("examples"));
}

TEST_F(SearchFlow, ClosingTheWindowWhileAWorkerRunsIsClean) {
  services.set_pages("猫", {cat_page()});
  open();
  services.hold_api();
  window->search_field()->setText("猫");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  // Taken while the window still exists. The probes watch the objects shared with the worker
  // without keeping them alive, so they expire once the last owner lets go.
  const auto shared = window->shared_probes();
  window->close();
  // The window is destroyed while the request is still held, so the worker has to finish without
  // it.
  window.reset();
  services.release_api();
  // The worker finishes on its own and frees what it shared; its closures are dropped.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::all_of(shared.begin(), shared.end(), [](const auto& p) { return p.expired(); }); },
      20000));
  // Runs the event loop a little longer, so that anything still queued by the worker is delivered
  // while the test can notice it.
  QTest::qWait(50);
}

}  // namespace

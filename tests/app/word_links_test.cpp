/*
 * Checks which stretches of a shown result are links to another search and what the mouse does on
 * them. The first two tests call link_pieces and search_word_of directly on tables of cases; the
 * others send Qt mouse events to a real window and begin by searching 猫, whose page holds the
 * forms and cross-references they point at. A click on a link does not search at once but is
 * pending for a while first. The tests therefore tell a link from plain text by click_pending and
 * link_at, and a finished search by the count of API hits.
 */
#include "app/word_links.h"

#include "reader_fixture.h"

#include <QScrollBar>

namespace {

DisplayRow row(const char* kind, std::vector<RowPart> parts) { return {kind, std::move(parts)}; }

TEST(LinkPieces, MarkHeadwordsFormsAndCrossReferencesOnly) {
  struct Case {
    const char* name;
    DisplayRow row;
    // Counts from 0 within the row. The whole row is passed along because the text alone does not
    // decide: 子猫 after the note of cross-references is a link, 猫 after another note is not.
    std::size_t part;
    // Each piece pairs the shown text with the word it searches, and an empty word marks plain
    // text. Joined together, the shown texts give back the part unchanged, separators and readings
    // included.
    std::vector<LinkPiece> expected;
  };
  const Case cases[] = {
      {"headword", row("head", {{"head", "猫"}, {"jp", "  【ねこ】"}}), 0, {{"猫", "猫"}}},
      {"reading of a headword", row("head", {{"head", "猫"}, {"jp", "  【ねこ】"}}), 1, {{"  【ねこ】", ""}}},
      {"forms without their readings",
       row("sub", {{"note", "他の表記: "}, {"jp", "ネコ【ねこ】、にゃんこ"}}),
       1,
       {{"ネコ【ねこ】", "ネコ"}, {"、", ""}, {"にゃんこ", "にゃんこ"}}},
      {"the forms note itself", row("sub", {{"note", "他の表記: "}, {"jp", "ネコ"}}), 0, {{"他の表記: ", ""}}},
      {"empty forms", row("sub", {{"note", "他の表記: "}, {"jp", ""}}), 1, {{"", ""}}},
      {"cross-references without sense numbers",
       row("sense", {{"pos", "1. "}, {"uk", "кіт"}, {"note", "  → див. також: "}, {"jp", "子猫 1、猫舌 【ねこじた】"}}),
       3,
       {{"子猫 1", "子猫"}, {"、", ""}, {"猫舌 【ねこじた】", "猫舌"}}},
      {"Ukrainian of a sense",
       row("sense", {{"pos", "1. "}, {"uk", "кіт"}, {"note", "  → див. також: "}, {"jp", "子猫"}}),
       1,
       {{"кіт", ""}}},
      {"Japanese after another note", row("sense", {{"note", "  (лише для: "}, {"jp", "猫"}}), 1, {{"猫", ""}}},
      {"example sentence", row("ex_jp", {{"jp", "猫が好き"}}), 0, {{"猫が好き", ""}}},
      {"a head tag outside a head row", row("sub", {{"head", "猫"}}), 0, {{"猫", ""}}},
      {"readings of a kanji card, without their okurigana marks",
       row("kanji_info", {{"pos", "Читання кун: "}, {"jp", "いぬ、いぬ-、た.べる"}}),
       1,
       {{"いぬ", "いぬ"}, {"、", ""}, {"いぬ-", "いぬ"}, {"、", ""}, {"た.べる", "たべる"}}},
      {"the kanji of a kanji card", row("kanji", {{"head", "犬"}, {"note", "   漢字"}}), 0, {{"犬", ""}}},
      {"a word of a split text", row("split", {{"note", SPLIT_LABEL}, {"jp", "今日"}, {"note", " ｜ "}, {"jp", "天気"}}),
       3, {{"天気", "天気"}}},
      {"the split text's separator", row("split", {{"note", SPLIT_LABEL}, {"jp", "今日"}, {"note", " ｜ "}, {"jp", "天気"}}),
       2, {{" ｜ ", ""}}},
      {"the split text's label", row("split", {{"note", SPLIT_LABEL}, {"jp", "今日"}}), 0, {{SPLIT_LABEL, ""}}},
      {"punctuation of a split text", split_row({"今日", "、", "天気"}), 2, {{"、", ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_pieces(c.row, c.part), c.expected) << c.name;
  }
}

// A reading in brackets and a number after a space are cut off, but not when nothing would be
// left: 【ねこ】 and 1 come back whole. The number must be digits alone, so "ver 2.0" stays as it is,
// while "  子猫 12 " also loses its outer spaces.
TEST(SearchWordOf, DropsReadingsAndSenseNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"猫", "猫"},           {"ネコ【ねこ】", "ネコ"}, {"為る 【する】", "為る"},
      {"有る 1", "有る"},      {"  子猫 12 ", "子猫"},  {"【ねこ】", "【ねこ】"},
      {"ver 2.0", "ver 2.0"}, {"1", "1"},             {"Tシャツ", "Tシャツ"},
  };
  for (const auto& [shown, word] : cases) EXPECT_EQ(search_word_of(shown), word) << shown;
}

class WordLinkClicks : public ReaderWindow {
 protected:
  void SetUp() override {
    services.set_pages("猫", {{cat_with_forms()}});
    // Every word that a test follows has a page of its own, so the search it starts ends in a
    // result that begins with that word.
    for (const char* word : {"ネコ", "にゃんこ", "子猫", "猫舌"}) {
      services.set_pages(word, {{make_entry(word, "よみ", std::string("meaning of ") + word)}});
    }
    open_reader();
    // The width leaves room to the right of the short lines, which TextAroundTheLinksIsNoLink
    // needs for its clicks beyond the end of a line.
    window->resize(900, 700);
  }

  // The events go to the viewport, not to the text view around it, because a Qt scroll area
  // receives its mouse input there; the point is in viewport coordinates too.
  void click_at(const QPoint& point, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, point);
  }
};

TEST_F(WordLinkClicks, AClickSearchesTheWordOfTheLink) {
  struct Case {
    const char* text;
    // The character of the text that is clicked, from 0: index 3 of ネコ【ねこ】 is ね, inside the
    // reading, which still belongs to the link of ネコ.
    int index;
    const char* searched;
  };
  const Case cases[] = {
      {"猫  【ねこ】", 0, "猫"},      // the headword
      {"ネコ【ねこ】", 1, "ネコ"},     // a form, on its word
      {"ネコ【ねこ】", 3, "ネコ"},     // the same form, on its reading
      {"にゃんこ", 2, "にゃんこ"},     // a form that is a reading only
      {"子猫 1", 3, "子猫"},          // a cross-reference, on its sense number
      {"猫舌 【ねこじた】", 0, "猫舌"},
  };
  for (const Case& c : cases) {
    // The click of the case before has replaced the result, so the links must be brought back
    // first.
    search("猫");
    // Counted after the search for 猫, so that only the request of the click can raise it.
    const int hits = services.api_hits();
    click_at(point_at(c.text, c.index));
    EXPECT_TRUE(window->word_links()->click_pending()) << c.text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.api_hits() > hits; }, 5000)) << c.text;
    // Comes after the wait for the new hit: while the click is still pending the window is idle,
    // and waiting for that alone could end before the search began.
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(window->state().word, c.searched) << c.text;
    EXPECT_EQ(window->search_field()->text().toStdString(), c.searched);
    EXPECT_TRUE(view_text().startsWith(QString::fromUtf8(c.searched))) << c.text;
  }
}

TEST_F(WordLinkClicks, TextAroundTheLinksIsNoLink) {
  search("猫");
  struct Case {
    const char* text;
    int index;
  };
  // Some texts are longer than the spot they aim at, to find the right one: index 0 of 、にゃんこ is
  // the separator before that form.
  const Case cases[] = {
      {"他の表記: ", 1},        // the note before the forms
      {"、にゃんこ", 0},        // the separator between two forms
      {"  【ねこ】", 3},        // the headword's reading
      {"uk:cat", 2},            // the Ukrainian
      {"→ див. також", 2},      // the note before the cross-references
  };
  for (const Case& c : cases) {
    click_at(point_at(c.text, c.index));
    EXPECT_FALSE(window->word_links()->click_pending()) << c.text;
    EXPECT_TRUE(window->word_links()->link_at(point_at(c.text, c.index)).isEmpty()) << c.text;
  }
  // Right of the end of lines that end in a link, on no character at all.
  for (const char* line_end : {"にゃんこ", "猫舌 【ねこじた】"}) {
    // At the height of the line but 20 pixels from the right edge. Qt maps such a point to the
    // nearest text position, here the end of the link, so position alone would wrongly give a
    // link.
    const QPoint beyond(viewport()->width() - 20, point_at(line_end).y());
    EXPECT_TRUE(window->word_links()->link_at(beyond).isEmpty()) << line_end;
    click_at(beyond);
    EXPECT_FALSE(window->word_links()->click_pending()) << line_end;
  }
  EXPECT_EQ(window->state().word, "猫");
}

TEST_F(WordLinkClicks, TheCursorBecomesAHandOverLinksOnly) {
  search("猫");
  const Qt::CursorShape normal = viewport()->cursor().shape();
  EXPECT_EQ(normal, Qt::IBeamCursor);
  // The moves alternate between links and plain text, so each check needs a change of shape and a
  // cursor that stays stuck fails.
  QTest::mouseMove(viewport(), point_at("ネコ【ねこ】", 0));
  EXPECT_EQ(viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(viewport(), point_at("uk:cat", 1));
  EXPECT_EQ(viewport()->cursor().shape(), normal);
  QTest::mouseMove(viewport(), point_at("猫舌", 0));
  EXPECT_EQ(viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(viewport(), point_at("他の表記", 0));
  EXPECT_EQ(viewport()->cursor().shape(), normal);
}

TEST_F(WordLinkClicks, LinksKeepTheirStyleAndSurviveASizeChange) {
  search("猫");
  const TextStyles& styles = window->result_view()->styles();
  struct Case {
    const char* text;
    const char* tag;
  };
  for (const Case& c : {Case{"猫  【", "head"}, Case{"ネコ【", "jp"}, Case{"猫舌", "jp"}}) {
    QTextCharFormat shown = format_at(c.text);
    EXPECT_TRUE(shown.hasProperty(WordLinks::LINK_PROPERTY)) << c.text;
    // The mark is a property of the character format. With it removed, the format must equal the
    // plain style of the tag, so a link adds nothing else to the look.
    shown.clearProperty(WordLinks::LINK_PROPERTY);
    EXPECT_EQ(shown, styles.part(c.tag)) << c.text;
  }
  QTest::mouseClick(window->bigger_button(), Qt::LeftButton);
  EXPECT_EQ(format_at("猫  【").font().pointSize(), 24);
  // The points are worked out anew after the size change, since the larger text has moved away
  // from the old ones.
  EXPECT_EQ(window->word_links()->link_at(point_at("猫舌", 1)), "猫舌");
  EXPECT_EQ(window->word_links()->link_at(point_at("猫  【", 0)), "猫");
}

TEST_F(WordLinkClicks, SelectingTextOverALinkSearchesNothing) {
  search("猫");
  // Taken once and compared at the very end, so a request from any of the gestures in between
  // fails the test.
  const int hits = services.api_hits();
  // A drag from one link to another selects.
  const QPoint from = point_at("ネコ【ねこ】", 0);
  // Press and release both fall on link text, so only the selection made between them can keep
  // this from counting as a click.
  QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(viewport(), point_at("ネコ【ねこ】", 4));
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point_at("ネコ【ねこ】", 4));
  EXPECT_FALSE(window->word_links()->click_pending());
  EXPECT_TRUE(window->result_view()->textCursor().hasSelection());

  // A double click selects a word; its first click is not reported.
  click_at(point_at("にゃんこ", 1));
  // The single click just before is still waiting when this arrives, and the double click has to
  // withdraw it.
  QTest::mouseDClick(viewport(), Qt::LeftButton, {}, point_at("にゃんこ", 1));
  EXPECT_FALSE(window->word_links()->click_pending());
  EXPECT_TRUE(window->result_view()->textCursor().hasSelection());

  // Shift and a click extends the selection.
  click_at(point_at("子猫", 0), Qt::ShiftModifier);
  EXPECT_FALSE(window->word_links()->click_pending());

  // A click whose wait ends with text selected is a selection too.
  click_at(point_at("猫舌", 0));
  // Must hold, or the wait below would be over at once and prove nothing about a selection made
  // while the click is pending.
  ASSERT_TRUE(window->word_links()->click_pending());
  select("uk:cat");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->word_links()->click_pending(); }, 5000));
  // Delivers what was queued when the wait ended, so that a search started then would show in the
  // checks that follow.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->state().busy);
  EXPECT_EQ(window->state().word, "猫");
  EXPECT_EQ(services.api_hits(), hits);
}

TEST_F(WordLinkClicks, AClickWhileASearchRunsDoesNothing) {
  search("猫");
  services.hold_api();
  window->search_field()->setText("犬");
  QTest::keyClick(window->search_field(), Qt::Key_Return);
  ASSERT_TRUE(services.wait_for_held_request());
  // Read only once the request for 犬 has arrived, so that it cannot be mistaken for one caused by
  // the click.
  const int hits = services.api_hits();
  click_at(point_at("猫舌", 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->word_links()->click_pending(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->search_field()->text(), "犬");
  EXPECT_EQ(window->state().word, "犬");
  EXPECT_EQ(services.api_hits(), hits);
  // The held search has to finish before the test ends, so that the window is idle when the
  // fixture is taken down.
  services.release_api();
  ASSERT_TRUE(wait_idle());
}

}  // namespace

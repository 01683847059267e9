/*
 * Tests the state behind a search: the key that tells whether two dictionary entries are one, the
 * joining of newly loaded entries to those already held, the reset for a new word, and the choice
 * of the row to focus when more entries arrive. Entries are parsed from short JSON texts, so a
 * case names only the members it needs. One SearchState is carried through several add_entries
 * calls, since dropping repeats across loads depends on what the earlier calls left in it.
 */
#include "app/search_state.h"
#include "app/search_worker.h"

#include <gtest/gtest.h>

namespace {

DictionaryEntry parse(const char* json) { return DictionaryEntry::parse(json); }

TEST(IdentityKey, IsTheSortedJsonOfSlugAndForms) {
  // Names inside a form come out sorted, so reading precedes word although the input has them the
  // other way round; x leaves no trace in the key.
  EXPECT_EQ(identity_key(parse(R"({"slug": "猫", "japanese": [{"word": "猫", "reading": "ねこ"}], "x": 1})")),
            R"(["猫",[{"reading":"ねこ","word":"猫"}]])");
  // A missing slug or form list is written as null, so entries that lack both share one key.
  EXPECT_EQ(identity_key(parse(R"({"senses": []})")), "[null,null]");
}

struct KeyCase {
  const char* name;
  const char* a;
  const char* b;
  bool same;
};

class IdentityKeyPairs : public ::testing::TestWithParam<KeyCase> {};

TEST_P(IdentityKeyPairs, DecideWhetherTwoEntriesAreOne) {
  EXPECT_EQ(identity_key(parse(GetParam().a)) == identity_key(parse(GetParam().b)), GetParam().same);
}

// The key keeps JSON types apart: absent forms give null and empty forms give [], and the number 1
// differs from the text "1". An absent slug and a null slug do fall together.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityKeyPairs,
    ::testing::Values(
        KeyCase{"name_order_inside_forms", R"({"slug": "a", "japanese": [{"word": "猫", "reading": "ねこ"}]})",
                R"({"japanese": [{"reading": "ねこ", "word": "猫"}], "slug": "a"})", true},
        KeyCase{"other_fields_differ", R"({"slug": "a", "japanese": [], "is_common": true})",
                R"({"slug": "a", "japanese": [], "senses": [{}]})", true},
        KeyCase{"absent_and_null_slug", R"({"japanese": [{"word": "x"}]})",
                R"({"slug": null, "japanese": [{"word": "x"}]})", true},
        KeyCase{"form_order_matters", R"({"slug": "a", "japanese": [{"word": "x"}, {"word": "y"}]})",
                R"({"slug": "a", "japanese": [{"word": "y"}, {"word": "x"}]})", false},
        KeyCase{"slug_differs", R"({"slug": "a", "japanese": []})", R"({"slug": "b", "japanese": []})", false},
        KeyCase{"absent_forms_and_empty_forms", R"({"slug": "a"})", R"({"slug": "a", "japanese": []})", false},
        KeyCase{"number_and_text_slug", R"({"slug": 1})", R"({"slug": "1"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddEntries, KeepsNewEntriesInOrderAndDropsRepeatsWithinAndAcrossLoads) {
  SearchState state;
  const auto a = parse(R"({"slug": "a", "japanese": [{"word": "あ"}]})");
  const auto b = parse(R"({"slug": "b", "japanese": [{"word": "び"}]})");
  const auto c = parse(R"({"slug": "c"})");
  // The second a repeats within one load, so three entries give two fresh ones.
  auto fresh = add_entries(state, {a, b, a});
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0]["slug"], "a");
  EXPECT_EQ(fresh[1]["slug"], "b");
  // b is held since the first load, so only c is returned, and it goes after a and b.
  fresh = add_entries(state, {b, c});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0]["slug"], "c");
  ASSERT_EQ(state.entries.size(), 3u);
  EXPECT_EQ(state.entries[2]["slug"], "c");
  EXPECT_EQ(state.keys.size(), 3u);
  EXPECT_TRUE(add_entries(state, {a, b, c}).empty());
  EXPECT_EQ(state.entries.size(), 3u);
}

TEST(SearchState, ResetClearsEverythingButBusy) {
  SearchState state;
  add_entries(state, {parse(R"({"slug": "a"})")});
  // Members are moved off the values expected after the reset, so one that it forgot would show.
  state.blocks.push_back({"k", {}, false});
  state.notice = "n";
  state.next_page = 4;
  state.done = true;
  state.busy = true;
  state.reset("猫");
  EXPECT_EQ(state.word, "猫");
  EXPECT_TRUE(state.entries.empty());
  EXPECT_TRUE(state.keys.empty());
  EXPECT_TRUE(state.blocks.empty());
  EXPECT_EQ(state.notice, "");
  EXPECT_EQ(state.next_page, 1);
  EXPECT_FALSE(state.done);
  EXPECT_TRUE(state.busy);
}

std::vector<DisplayRow> rows_of(std::initializer_list<const char*> kinds) {
  std::vector<DisplayRow> rows;
  for (const char* kind : kinds) rows.push_back({kind, {}});
  return rows;
}

TEST(FocusRow, IsTheHeadwordOfTheFirstNewEntry) {
  // Heads stand at rows 0, 3 and 7, and the number passed is how many entries come before the new
  // ones: 1 gives row 3, 2 gives row 7. With 0 earlier entries, or with 3 when there is no fourth
  // head, there is no row to focus.
  const auto rows = rows_of({"head", "sense", "gap", "head", "sub", "sense", "gap", "head", "sense", "gap"});
  EXPECT_EQ(focus_row(rows, 1), 3u);
  EXPECT_EQ(focus_row(rows, 2), 7u);
  EXPECT_EQ(focus_row(rows, 0), std::nullopt);
  EXPECT_EQ(focus_row(rows, 3), std::nullopt);
  EXPECT_EQ(focus_row({}, 1), std::nullopt);
}

}  // namespace

/*
 * Checks the rules that decide whether a text change in the selection or the clipboard should open
 * a pop-up. A table of single changes is run against fresh Rules objects, then longer sequences
 * test what the rules remember between calls, such as repeats and double copies. Time comes in
 * with each Change, so the tests step through seconds without waiting. Because judge() updates
 * that memory, the order of calls within a sequence matters.
 */
#include "app/scan_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using scan::Change;
using scan::Clock;
using scan::Modifier;
using scan::Options;
using scan::Rules;
using scan::Source;
using scan::Verdict;
using namespace std::chrono_literals;

// An hour past the clock's epoch, which keeps the test times well clear of a default-constructed
// time point, since that lies at the epoch itself.
const Clock::time_point T0{std::chrono::hours(1)};

// By default the modifier is held and the change comes from another program, so a case names these
// only when it tests them. The parameters are ordered differently from the fields of Change, where
// own and modifier come before the time.
Change change(Source source, std::string text, Clock::time_point at = T0, bool modifier = true, bool own = false) {
  return Change{source, std::move(text), own, modifier, at};
}

// Other options keep their defaults, and the cases below rely on them: a modifier is needed for
// selections, the double copy is on, Wayland is off and the limit is 200 characters.
Options all_on() {
  Options options;
  options.selection = true;
  options.clipboard = true;
  return options;
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct Case {
  const char* name;
  Options options;
  Change change;
  Verdict verdict;
};

// The edit is a plain function pointer, so a lambda passed here cannot capture anything.
Options with(void (*edit)(Options&)) {
  Options options = all_on();
  edit(options);
  return options;
}

class FirstChange : public ::testing::TestWithParam<Case> {};

TEST_P(FirstChange, IsJudgedByTheOptionsAndTheText) {
  Rules rules(GetParam().options);
  EXPECT_EQ(rules.judge(GetParam().change), GetParam().verdict) << scan::verdict_name(rules.judge(GetParam().change));
}

// The length limit counts characters, not bytes: 199 letters plus 猫 make 200 characters and open,
// although they take 202 bytes in UTF-8, while 200 letters plus 猫 make 201 and are too long. A
// copy is judged off when both clipboard and double_copy are off; with clipboard alone turned off
// it counts as a first copy. Wayland and the modifier hold back selections but not copies.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstChange,
    ::testing::Values(
        Case{"selection_opens", all_on(), change(Source::selection, "食べました"), Verdict::open},
        Case{"clipboard_opens", all_on(), change(Source::clipboard, "猫"), Verdict::open},
        Case{"selection_option_off", with([](Options& o) { o.selection = false; }),
             change(Source::selection, "猫"), Verdict::off},
        Case{"every_clipboard_option_off", with([](Options& o) { o.clipboard = false; o.double_copy = false; }),
             change(Source::clipboard, "猫"), Verdict::off},
        Case{"selection_on_wayland", with([](Options& o) { o.wayland = true; }), change(Source::selection, "猫"),
             Verdict::wayland},
        Case{"clipboard_on_wayland", with([](Options& o) { o.wayland = true; }), change(Source::clipboard, "猫"),
             Verdict::open},
        Case{"no_japanese", all_on(), change(Source::selection, "hello world"), Verdict::no_japanese},
        Case{"digits_and_punctuation_only", all_on(), change(Source::clipboard, "123、。！"), Verdict::no_japanese},
        Case{"only_space", all_on(), change(Source::clipboard, " \n\t "), Verdict::empty},
        Case{"katakana_with_latin", all_on(), change(Source::clipboard, "Web サイト"), Verdict::open},
        Case{"half_width_katakana", all_on(), change(Source::clipboard, "ｶﾀｶﾅ"), Verdict::open},
        Case{"iteration_mark_alone", all_on(), change(Source::clipboard, "々"), Verdict::open},
        Case{"longer_than_200", all_on(), change(Source::clipboard, std::string(200, 'a') + "猫"),
             Verdict::too_long},
        Case{"exactly_200", all_on(), change(Source::clipboard, std::string(199, 'a') + "猫"), Verdict::open},
        Case{"the_limit_is_configurable", with([](Options& o) { o.max_chars = 5; }),
             change(Source::clipboard, "食べさせられる"), Verdict::too_long},
        Case{"our_own_selection", all_on(), change(Source::selection, "猫", T0, true, true), Verdict::own},
        Case{"our_own_copy", all_on(), change(Source::clipboard, "猫", T0, true, true), Verdict::own},
        Case{"selection_without_the_modifier", all_on(), change(Source::selection, "猫", T0, false),
             Verdict::no_modifier},
        Case{"selection_without_a_modifier_needed", with([](Options& o) { o.modifier = Modifier::none; }),
             change(Source::selection, "猫", T0, false), Verdict::open},
        Case{"copy_ignores_the_modifier", all_on(), change(Source::clipboard, "猫", T0, false), Verdict::open},
        Case{"first_copy_with_the_option_off", with([](Options& o) { o.clipboard = false; }),
             change(Source::clipboard, "猫"), Verdict::first_copy}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ScanRules, TheSameTextWithinASecondIsARepeatAndLaterOpensAgain) {
  Rules rules(all_on());
  EXPECT_EQ(rules.judge(change(Source::selection, "猫")), Verdict::open);
  EXPECT_EQ(rules.judge(change(Source::selection, "猫", T0 + 999ms)), Verdict::repeated);
  EXPECT_EQ(rules.judge(change(Source::selection, "犬", T0 + 999ms)), Verdict::open);
  // 2000 - 999 = 1001 ms have passed since this text last opened, just over the second, so it
  // opens again.
  EXPECT_EQ(rules.judge(change(Source::selection, "犬", T0 + 2000ms)), Verdict::open);
  // Selected, then copied: one pop-up.
  EXPECT_EQ(rules.judge(change(Source::clipboard, "犬", T0 + 2500ms)), Verdict::repeated);
  // Surrounding space and line breaks do not make another text.
  EXPECT_EQ(rules.judge(change(Source::selection, " 犬\n", T0 + 2600ms)), Verdict::repeated);
}

TEST(ScanRules, ACopyTwiceWithinASecondOpensWhileCopyingIsOff) {
  Options options = all_on();
  // The double_copy option stays on by default, so single copies are held back while a pair still
  // opens.
  options.clipboard = false;
  Rules rules(options);
  EXPECT_EQ(rules.judge(change(Source::clipboard, "猫")), Verdict::first_copy);
  EXPECT_EQ(rules.judge(change(Source::clipboard, "猫", T0 + 400ms)), Verdict::open);
  // A third copy starts a new pair rather than opening again.
  EXPECT_EQ(rules.judge(change(Source::clipboard, "猫", T0 + 600ms)), Verdict::first_copy);
  // Too far apart, or another text: no pair.
  EXPECT_EQ(rules.judge(change(Source::clipboard, "犬", T0 + 5000ms)), Verdict::first_copy);
  // The gap is 6001 - 5000 = 1001 ms, just too long for a pair. This copy then counts as a new
  // first one.
  EXPECT_EQ(rules.judge(change(Source::clipboard, "犬", T0 + 6001ms)), Verdict::first_copy);
  EXPECT_EQ(rules.judge(change(Source::clipboard, "鳥", T0 + 6100ms)), Verdict::first_copy);
  // The same text was copied 199 ms ago, but the other text in between has replaced it. A pair
  // needs two copies in a row.
  EXPECT_EQ(rules.judge(change(Source::clipboard, "犬", T0 + 6200ms)), Verdict::first_copy);
  // The double copy can be turned off too.
  options.double_copy = false;
  // The options change on the same Rules object. The next copy comes 100 ms after a matching one
  // and would complete a pair, but the switched-off options are decisive.
  rules.set_options(options);
  EXPECT_EQ(rules.judge(change(Source::clipboard, "犬", T0 + 6300ms)), Verdict::off);
}

TEST(ScanRules, IgnoredChangesDoNotCountAsTheFirstOfARepeat) {
  Rules rules(all_on());
  EXPECT_EQ(rules.judge(change(Source::selection, "猫", T0, false)), Verdict::no_modifier);
  // The same text follows after 100 ms and still opens, so the rejected change must leave no trace
  // in the repeat memory.
  EXPECT_EQ(rules.judge(change(Source::selection, "猫", T0 + 100ms)), Verdict::open);
}

}  // namespace

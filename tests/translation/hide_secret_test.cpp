/*
 * Checks hide_secret on a made-up key: which parts of it become "***" in a text, how short a
 * secret may be before it is ignored, and where an optional cut falls. The expected texts are
 * written out, except for the cut, where a small loop computes them.
 */
#include "translation/hide_secret.h"

#include <gtest/gtest.h>

namespace {

const std::string KEY = "AIzaSyD-PROBEKEY0123";

TEST(HideSecretTest, EveryRunOfEightOrMoreCharactersOfTheKey) {
  // The key has 20 characters. In the broken escape case the six before "%4" are too few and stay,
  // while the nine from "-PROBEKEY" go. Two glued parts give one "***" each.
  const struct {
    const char* name;
    std::string text;
    std::string hidden;
  } cases[] = {
      {"whole", "key=" + KEY + "&q=cat", "key=***&q=cat"},
      {"twice", KEY + " " + KEY, "*** ***"},
      {"its first eight", "k=AIzaSyD-", "k=***"},
      {"its last eight", "k=EKEY0123!", "k=***!"},
      {"seven are no key", "k=AIzaSyD", "k=AIzaSyD"},
      {"a middle part", "...PROBEKEY...", "...***..."},
      {"escaped, upper case", "k=%41%49%7A%61%53%79%44%2D", "k=***"},
      {"escaped, lower case", "k=%41%49%7a%61%53%79%44%2d", "k=***"},
      {"partly escaped", "k=AIza%53yD-PR", "k=***"},
      {"a broken escape ends a run", "k=AIzaSy%4-PROBEKEY", "k=AIzaSy%4***"},
      {"parts of two keys glued", "AIzaSyD-AIzaSyD-", "******"},
      {"non-ASCII around", "ключ «" + KEY + "» невірний", "ключ «***» невірний"},
      {"no key at all", "Service unavailable", "Service unavailable"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hide_secret(c.text, KEY), c.hidden);
  }
}

TEST(HideSecretTest, ShortSecretsAreLeftInTheText) {
  // Lengths 0, 1, 6 and 7 all stay; the eight letters of "unavaila" below are the first to be
  // hidden.
  for (const std::string secret : {"", "e", "unavai", "unavail"}) {
    EXPECT_EQ(hide_secret("Service unavailable", secret), "Service unavailable") << secret;
  }
  EXPECT_EQ(hide_secret("Service unavailable", "unavaila"), "Service ***ble");
}

// The cut counts code points of the hidden text: the key goes before the cut can split it.
TEST(HideSecretTest, CutAfterHiding) {
  const std::string before = "жжжж";
  // The hidden text has 4 + 3 + 3 = 10 code points, so the cuts run from nothing to the whole.
  for (std::size_t cut = 0; cut <= 10; ++cut) {
    SCOPED_TRACE(cut);
    const std::string whole = before + "***" + "ккк";
    std::string expected;
    std::size_t pos = 0, n = 0;
    while (pos < whole.size() && n < cut) {
      // Only ASCII and two-byte Cyrillic occur here, so the first byte gives the length: a cut of
      // 5 ends at byte 9, after one asterisk.
      pos += static_cast<unsigned char>(whole[pos]) < 0x80 ? 1 : 2;
      ++n;
    }
    expected = whole.substr(0, pos);
    EXPECT_EQ(hide_secret(before + KEY + "ккк", KEY, cut), expected);
  }
}

}  // namespace

/*
 * Runs html::unescape over a table of inputs and compares each result byte for byte with the
 * expected text. The rows cover numeric references, named references with and without the closing
 * semicolon, and text that must come back unchanged. Rows do not depend on each other, so one can
 * be added without touching the rest.
 */
#include "translation/html_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(HtmlUnescapeTest, References) {
  // A name is matched by its longest known form: "&notin;" becomes one sign, while in "&notit;"
  // only "&not" matches and "it;" stays as text. Decoding is a single pass, so the ampersand that
  // "&amp;lt;" produces is not read again.
  const std::vector<Case> cases = {
      {"plain text", "no references here", "no references here"},
      {"ampersand", "Tom &amp; Jerry", "Tom & Jerry"},
      {"decimal apostrophe", "it&#39;s", "it's"},
      {"hex apostrophe", "it&#x27;s", "it's"},
      {"upper-case X", "&#X41;", "A"},
      {"named accent", "caf&eacute;", "café"},
      {"decoded once", "&amp;lt;", "&lt;"},
      {"twice encoded", "&amp;amp;", "&amp;"},
      {"several", "a&lt;b&gt;c&quot;d", "a<b>c\"d"},
      {"windows-1252 0x80", "&#128;", "€"},
      {"windows-1252 hex", "&#x99;", "™"},
      {"0x81 has no replacement", "&#129;", "\u0081"},
      {"zero", "&#0;", "\uFFFD"},
      {"surrogate", "&#xD800;", "\uFFFD"},
      {"past the last code point", "&#x110000;", "\uFFFD"},
      {"huge number", "&#99999999999999999999999;", "\uFFFD"},
      {"huge hex number", "&#xFFFFFFFFFFFFFFFF41;", "\uFFFD"},
      {"astral", "&#x1F600;", "😀"},
      {"carriage return kept", "&#13;", "\r"},
      {"control kept", "&#1;", "\x01"},
      {"noncharacter kept", "&#xFFFF;", "\uFFFF"},
      {"number without ';'", "&#65x", "Ax"},
      {"hex stops at a non-digit", "&#x41g;", "Ag;"},
      {"legacy name without ';'", "&eacute!", "é!"},
      {"legacy name inside a word", "&ampx", "&x"},
      {"longest legacy prefix", "&notit;", "¬it;"},
      {"full name wins", "&notin;", "∉"},
      {"non-legacy name needs ';'", "&hellip and", "&hellip and"},
      {"non-legacy name with ';'", "&hellip;", "…"},
      {"letter case matters", "&Amp; &AMP;", "&Amp; &"},
      {"unknown name", "&nosuch;", "&nosuch;"},
      {"two code points", "&NotNestedGreaterGreater;", "\u2AA2\u0338"},
      {"longest name", "&CounterClockwiseContourIntegral;", "∳"},
      {"lone ampersand", "a & b &", "a & b &"},
      {"hash without digits", "&#; &#x; &#xZ;", "&#; &#x; &#xZ;"},
      {"ampersand before a reference", "&&amp;", "&&"},
      {"non-ASCII after a name", "&amp猫", "&猫"},
      {"name cut by white space", "&am p;", "&am p;"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the row's name tells which input failed.
  for (const auto& c : cases) EXPECT_EQ(html::unescape(c.in), c.out) << c.name;
}

}  // namespace

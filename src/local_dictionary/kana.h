#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kana {

// Katakana as hiragana, so the two scripts match each other; Latin letters in lower case and
// at half width, and the wave dash (〜) as the tilde NFKC makes of its full-width look-alike
// (～), so Ｊ-ＰＯＰ is j-pop. Everything else unchanged. Invalid UTF-8 comes out as U+FFFD.
std::string fold(std::string_view utf8);
void fold_append(std::string& out, std::string_view utf8);

// Rōmaji as an input method turns it into hiragana: "nn" and "n'" give ん, a doubled
// consonant gives っ, "shi"/"si", "tsu"/"tu", "-" gives ー, x/l before a kana its small form.
// Upper case is read as lower case. Nothing when any letter is left unconverted or the text
// holds anything but letters, apostrophes and hyphens.
std::optional<std::string> from_romaji(std::string_view ascii);

// A keyword as the keys are written: NFKC (half-width katakana at full width, full-width Latin
// as ASCII). Invalid UTF-8 comes out as U+FFFD.
std::string normalize(std::string_view utf8);
// Makes ICU's normaliser on this thread, before searches run on others.
void prepare();

// A keyword typed in Latin letters as plain ASCII: vowels with macrons or circumflexes
// doubled (tōkyō → tookyoo). Nothing when other characters remain.
std::optional<std::string> latin(std::string_view normalized);

// The hiragana a rōmaji keyword may stand for, the literal reading first: spaces dropped, m
// before b/p/m as n (shimbun), a doubled o or e as a long vowel (tookyoo → とうきょう,
// sensee → せんせい), a final wa as the particle は (konnichiwa), Kunrei's zu and zi
// after tu and ti as づ and ぢ (tuzuku). At most 16.
std::vector<std::string> romaji_readings(std::string_view ascii);

}  // namespace kana

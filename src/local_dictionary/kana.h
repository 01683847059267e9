#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kana {

// Katakana as hiragana, so the two scripts match each other; everything else unchanged.
// Invalid UTF-8 comes out as U+FFFD.
std::string fold(std::string_view utf8);
void fold_append(std::string& out, std::string_view utf8);

// Rōmaji as an input method turns it into hiragana: "nn" and "n'" give ん, a doubled
// consonant gives っ, "shi"/"si", "tsu"/"tu", "-" gives ー, x/l before a kana its small form.
// Upper case is read as lower case. Nothing when any letter is left unconverted or the text
// holds anything but letters, apostrophes and hyphens.
std::optional<std::string> from_romaji(std::string_view ascii);

}  // namespace kana

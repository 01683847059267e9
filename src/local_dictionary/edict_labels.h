#pragma once

#include <string>
#include <string_view>
#include <vector>

// Ukrainian for everything EDICT marks with a code: every part of speech, usage, field and
// dialect code, and the notes on where a loanword comes from. All of it is known in advance,
// so none of it is sent to a translation engine.
namespace edict {

// The Ukrainian label of a code (v5k-s, derog, ksb:); empty for a code without one.
std::string_view uk_label_of_code(std::string_view code);
// The same for the name parse_senses gives a code ("Godan verb with 'ku' ending").
std::string_view uk_label(std::string_view name);

// The Ukrainian of a language code of a source note ("fre" → "французької"); empty when
// it is none.
std::string_view language_uk(std::string_view code);

// A note on a word's source, as written in a gloss without its parentheses: "fre:",
// "por: espada, spa: espada", "wasei: plus alpha".
struct SourceNote {
  std::string text;  // as written
  std::string uk;    // "з португальської: espada; з іспанської: espada"
};

// Takes the source notes out of a gloss: "bitch (por: espada)" becomes "bitch" and gives the
// note "por: espada". Parentheses whose every item is "code:" or "code: text" with a
// known language (or wasei) are notes; all others stay.
std::vector<SourceNote> take_source_notes(std::string& gloss);

}  // namespace edict

/*
 * Decides whether a changed selection or clipboard text opens the pop-up. judge() goes from the
 * tests of options and flags to those of the cleaned text, and only a text that passes them
 * reaches the timing tests. Those compare it with the last selection, copy and opening kept in the
 * object, so changes must be judged in the order they happened.
 */
#include "app/scan_rules.h"

#include "common/text.h"

namespace scan {

namespace {

bool japanese_code(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) ||  // hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||  // small katakana for Ainu
         (c >= 0x3400 && c <= 0x4DBF) ||  // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
         (c >= 0xFF66 && c <= 0xFF9F) ||  // half-width katakana
         (c >= 0x20000 && c <= 0x2FA1F) || c == 0x3005;  // supplementary ideographs, 々
}

}  // namespace

bool has_japanese(const std::string& text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (japanese_code(text::next_code_point(text, pos))) return true;
  }
  return false;
}

std::string cleaned(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Replaced one for one and before the trim: a "\r\n" inside the text leaves two spaces, at its
    // ends none.
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text::trim(out);
}

bool Rules::_recent(const std::optional<Seen>& seen, const Change& change) const {
  // Changes exactly 1000 ms apart are no longer recent, and a change timed before the remembered
  // one never is.
  return seen && seen->text == change.text && change.at - seen->at < REPEAT_WINDOW && change.at >= seen->at;
}

Verdict Rules::judge(const Change& change) {
  const bool selection = change.source == Source::selection;
  if (selection && _options.wayland) return Verdict::wayland;
  if (selection && !_options.selection) return Verdict::off;
  if (!selection && !_options.clipboard && !_options.double_copy) return Verdict::off;
  if (change.own) return Verdict::own;
  if (selection && _options.modifier != Modifier::none && !change.modifier_held) return Verdict::no_modifier;
  const std::string text = cleaned(change.text);
  if (text.empty()) return Verdict::empty;
  if (!has_japanese(text)) return Verdict::no_japanese;
  if (text::cp_length(text) > _options.max_chars) return Verdict::too_long;

  const Change seen{change.source, text, change.own, change.modifier_held, change.at};
  std::optional<Seen>& last = selection ? _last_selection : _last_copy;
  const bool again = _recent(last, seen);
  // Remembered even when the verdict is repeated, so the window slides: with clipboard on, copies
  // at 0, 800 and 1600 ms open once, each being 800 ms after the one before.
  last = Seen{text, change.at};
  if (!selection && !_options.clipboard) {
    // A double copy opens once: a third copy within the second starts a new pair.
    if (!again) return Verdict::first_copy;
    last.reset();
  } else if (again || _recent(_last_opened, seen)) {
    // _last_opened is shared by both sources: a text opened by selecting it and then copied within
    // the second does not open again.
    return Verdict::repeated;
  }
  _last_opened = Seen{text, change.at};
  return Verdict::open;
}

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::open: return "open";
    case Verdict::off: return "off";
    case Verdict::no_modifier: return "no_modifier";
    case Verdict::wayland: return "wayland";
    case Verdict::empty: return "empty";
    case Verdict::no_japanese: return "no_japanese";
    case Verdict::too_long: return "too_long";
    case Verdict::own: return "own";
    case Verdict::repeated: return "repeated";
    case Verdict::first_copy: return "first_copy";
  }
  return "?";
}

}  // namespace scan

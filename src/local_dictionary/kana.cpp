/*
 * Turns keywords between the scripts a search may meet: Latin letters into hiragana, katakana into
 * hiragana, and compatibility forms into their NFKC ones. normalize runs first on raw text and
 * latin expects its result, since it knows only precomposed long vowels. romaji_readings tidies
 * what was typed, has from_romaji convert it whole through the syllable table, then branches that
 * one literal reading into variants. fold stands apart and needs no ICU. The only state kept
 * between calls is the pointer to ICU's normaliser, which prepare sets up before other threads ask
 * for it.
 */
#include "local_dictionary/kana.h"

#include "common/text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace kana {

namespace {

// Both views point at string literals, so a pointer to a table entry stays good for the whole run.
// The spellings are lower case only, so text must be lowered before it is matched.
struct Syllable {
  std::string_view latin;
  std::string_view kana;
};

// What an input method makes of each spelling; the longest spelling that matches wins.
constexpr auto SYLLABLES = std::to_array<Syllable>({
    {"a", "あ"}, {"i", "い"}, {"u", "う"}, {"e", "え"}, {"o", "お"},
    {"ka", "か"}, {"ki", "き"}, {"ku", "く"}, {"ke", "け"}, {"ko", "こ"},
    {"ca", "か"}, {"cu", "く"}, {"co", "こ"}, {"qa", "くぁ"}, {"qi", "くぃ"}, {"qe", "くぇ"}, {"qo", "くぉ"},
    {"kya", "きゃ"}, {"kyi", "きぃ"}, {"kyu", "きゅ"}, {"kye", "きぇ"}, {"kyo", "きょ"},
    {"kwa", "くぁ"},
    {"ga", "が"}, {"gi", "ぎ"}, {"gu", "ぐ"}, {"ge", "げ"}, {"go", "ご"},
    {"gya", "ぎゃ"}, {"gyi", "ぎぃ"}, {"gyu", "ぎゅ"}, {"gye", "ぎぇ"}, {"gyo", "ぎょ"}, {"gwa", "ぐぁ"},
    {"sa", "さ"}, {"si", "し"}, {"shi", "し"}, {"su", "す"}, {"se", "せ"}, {"so", "そ"},
    {"sha", "しゃ"}, {"shu", "しゅ"}, {"she", "しぇ"}, {"sho", "しょ"},
    {"sya", "しゃ"}, {"syi", "しぃ"}, {"syu", "しゅ"}, {"sye", "しぇ"}, {"syo", "しょ"},
    {"za", "ざ"}, {"zi", "じ"}, {"zu", "ず"}, {"ze", "ぜ"}, {"zo", "ぞ"},
    {"ji", "じ"}, {"ja", "じゃ"}, {"ju", "じゅ"}, {"je", "じぇ"}, {"jo", "じょ"},
    {"jya", "じゃ"}, {"jyi", "じぃ"}, {"jyu", "じゅ"}, {"jye", "じぇ"}, {"jyo", "じょ"},
    {"zya", "じゃ"}, {"zyi", "じぃ"}, {"zyu", "じゅ"}, {"zye", "じぇ"}, {"zyo", "じょ"},
    {"ta", "た"}, {"ti", "ち"}, {"chi", "ち"}, {"tu", "つ"}, {"tsu", "つ"}, {"te", "て"}, {"to", "と"},
    {"cha", "ちゃ"}, {"chu", "ちゅ"}, {"che", "ちぇ"}, {"cho", "ちょ"},
    {"tya", "ちゃ"}, {"tyi", "ちぃ"}, {"tyu", "ちゅ"}, {"tye", "ちぇ"}, {"tyo", "ちょ"},
    {"cya", "ちゃ"}, {"cyi", "ちぃ"}, {"cyu", "ちゅ"}, {"cye", "ちぇ"}, {"cyo", "ちょ"},
    {"tsa", "つぁ"}, {"tsi", "つぃ"}, {"tse", "つぇ"}, {"tso", "つぉ"},
    {"tha", "てゃ"}, {"thi", "てぃ"}, {"thu", "てゅ"}, {"the", "てぇ"}, {"tho", "てょ"},
    {"twu", "とぅ"},
    {"da", "だ"}, {"di", "ぢ"}, {"du", "づ"}, {"de", "で"}, {"do", "ど"},
    {"dya", "ぢゃ"}, {"dyi", "ぢぃ"}, {"dyu", "ぢゅ"}, {"dye", "ぢぇ"}, {"dyo", "ぢょ"},
    {"dha", "でゃ"}, {"dhi", "でぃ"}, {"dhu", "でゅ"}, {"dhe", "でぇ"}, {"dho", "でょ"},
    {"dwu", "どぅ"}, {"dzu", "づ"}, {"dzi", "ぢ"},
    {"na", "な"}, {"ni", "に"}, {"nu", "ぬ"}, {"ne", "ね"}, {"no", "の"},
    {"nya", "にゃ"}, {"nyi", "にぃ"}, {"nyu", "にゅ"}, {"nye", "にぇ"}, {"nyo", "にょ"},
    {"ha", "は"}, {"hi", "ひ"}, {"hu", "ふ"}, {"fu", "ふ"}, {"he", "へ"}, {"ho", "ほ"},
    {"hya", "ひゃ"}, {"hyi", "ひぃ"}, {"hyu", "ひゅ"}, {"hye", "ひぇ"}, {"hyo", "ひょ"},
    {"fa", "ふぁ"}, {"fi", "ふぃ"}, {"fe", "ふぇ"}, {"fo", "ふぉ"},
    {"fya", "ふゃ"}, {"fyu", "ふゅ"}, {"fyo", "ふょ"},
    {"ba", "ば"}, {"bi", "び"}, {"bu", "ぶ"}, {"be", "べ"}, {"bo", "ぼ"},
    {"bya", "びゃ"}, {"byi", "びぃ"}, {"byu", "びゅ"}, {"bye", "びぇ"}, {"byo", "びょ"},
    {"va", "ゔぁ"}, {"vi", "ゔぃ"}, {"vu", "ゔ"}, {"ve", "ゔぇ"}, {"vo", "ゔぉ"},
    {"pa", "ぱ"}, {"pi", "ぴ"}, {"pu", "ぷ"}, {"pe", "ぺ"}, {"po", "ぽ"},
    {"pya", "ぴゃ"}, {"pyi", "ぴぃ"}, {"pyu", "ぴゅ"}, {"pye", "ぴぇ"}, {"pyo", "ぴょ"},
    {"ma", "ま"}, {"mi", "み"}, {"mu", "む"}, {"me", "め"}, {"mo", "も"},
    {"mya", "みゃ"}, {"myi", "みぃ"}, {"myu", "みゅ"}, {"mye", "みぇ"}, {"myo", "みょ"},
    {"ya", "や"}, {"yu", "ゆ"}, {"ye", "いぇ"}, {"yo", "よ"},
    {"ra", "ら"}, {"ri", "り"}, {"ru", "る"}, {"re", "れ"}, {"ro", "ろ"},
    {"rya", "りゃ"}, {"ryi", "りぃ"}, {"ryu", "りゅ"}, {"rye", "りぇ"}, {"ryo", "りょ"},
    {"wa", "わ"}, {"wi", "うぃ"}, {"we", "うぇ"}, {"wo", "を"}, {"wha", "うぁ"}, {"who", "うぉ"},
    {"xn", "ん"},
    {"xa", "ぁ"}, {"xi", "ぃ"}, {"xu", "ぅ"}, {"xe", "ぇ"}, {"xo", "ぉ"},
    {"la", "ぁ"}, {"li", "ぃ"}, {"lu", "ぅ"}, {"le", "ぇ"}, {"lo", "ぉ"},
    {"xya", "ゃ"}, {"xyu", "ゅ"}, {"xyo", "ょ"}, {"lya", "ゃ"}, {"lyu", "ゅ"}, {"lyo", "ょ"},
    {"xtu", "っ"}, {"xtsu", "っ"}, {"ltu", "っ"}, {"ltsu", "っ"}, {"xwa", "ゎ"}, {"lwa", "ゎ"},
    {"xka", "ゕ"}, {"xke", "ゖ"},
    {"-", "ー"},
});

// pos may be at most s.size(), or substr throws. Null means that no spelling starts here, as for a
// lone "k".
const Syllable* longest_at(std::string_view s, std::size_t pos) {
  const Syllable* best = nullptr;
  for (const Syllable& syllable : SYLLABLES)
    if (s.substr(pos).starts_with(syllable.latin) &&
        (best == nullptr || syllable.latin.size() > best->latin.size()))
      best = &syllable;
  return best;
}

bool is_vowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// The input's size is only a first guess: full-width Latin shrinks from three bytes to one, while
// a stray invalid byte grows to the three of U+FFFD.
std::string fold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  fold_append(out, utf8);
  return out;
}

void fold_append(std::string& out, std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      ++pos;
      continue;
    }
    // Katakana is E3 82 A1 .. E3 83 B6; its hiragana lies 0x60 code points below.
    if (c == 0xE3 && pos + 2 < utf8.size()) {
      const unsigned char b1 = static_cast<unsigned char>(utf8[pos + 1]);
      const unsigned char b2 = static_cast<unsigned char>(utf8[pos + 2]);
      // The lead byte E3 stands for the 0x3000 and each following byte adds six bits: カ is E3 82
      // AB, so 0x80 | 0x2B gives U+30AB.
      const char32_t cp = 0x3000 | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      // Without two continuation bytes the sequence is malformed: pos stays put and the general
      // decoder below deals with it.
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0x3000) {
        if (cp == 0x301C) {
          out += '~';
          pos += 3;
          continue;
        }
        // The long vowel mark ー, U+30FC, lies above the range and stays as it is; カ U+30AB becomes
        // か U+304B.
        const char32_t folded = cp >= 0x30A1 && cp <= 0x30F6 ? cp - 0x60 : cp;
        // Both scripts lie in the block that starts with E3, so only the last two bytes are
        // rebuilt: U+304B gives E3 81 8B.
        const char bytes[3] = {'\xE3', static_cast<char>(0x80 | ((folded >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (folded & 0x3F))};
        out.append(bytes, 3);
        pos += 3;
        continue;
      }
    }
    // Moves pos past what it read, which is what carries the loop on here.
    char32_t cp = text::next_code_point(utf8, pos);
    if (cp >= 0x30A1 && cp <= 0x30F6) cp -= 0x60;
    // Full-width forms lie 0xFEE0 above ASCII: Ｊ U+FF2A becomes 0x4A and then j, and ～ U+FF5E
    // becomes the same ~ as the wave dash above.
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      cp -= 0xFF01 - 0x21;
      if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    }
    text::append_utf8(out, cp);
  }
}

std::optional<std::string> from_romaji(std::string_view ascii) {
  std::string s(ascii);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char c = s[pos];
    // The zero at the end of the text is neither a letter nor a vowel, so a final n counts as
    // standing before a consonant.
    const char next = pos + 1 < s.size() ? s[pos + 1] : '\0';
    // A doubled consonant other than n is a small tsu, as is t before ch.
    if (is_letter(c) && !is_vowel(c) && c != 'n' && (next == c || (c == 't' && next == 'c'))) {
      out += "っ";
      ++pos;
      continue;
    }
    // n is ん before a consonant other than y and at the end; "nn" is ん, and when a vowel
    // follows, the second n starts the next kana (konnichiha: こんにちは).
    if (c == 'n') {
      const char after = pos + 2 < s.size() ? s[pos + 2] : '\0';
      if (next == 'n' || next == '\'') {
        out += "ん";
        // One step in onna, where the second n belongs to な (おんな); two steps for a final "nn" or
        // for "n'", which are used up whole.
        pos += next == 'n' && (is_vowel(after) || after == 'y') ? 1 : 2;
        continue;
      }
      if (!is_vowel(next) && next != 'y') {
        out += "ん";
        ++pos;
        continue;
      }
    }
    const Syllable* syllable = longest_at(s, pos);
    // All or nothing: one unreadable spot, such as a space or a stray consonant, drops what was
    // converted so far, so callers get no half-Latin text.
    if (syllable == nullptr) return std::nullopt;
    out += syllable->kana;
    pos += syllable->latin.size();
  }
  // Only empty input gets here with nothing, as each pass of the loop appends a kana or returns.
  if (out.empty()) return std::nullopt;
  return out;
}

namespace {

// ICU makes its normaliser at the first request, under its own once-flag, which
// ThreadSanitizer cannot see in the uninstrumented library: two searches asking first at
// once look like a race. Asked once here, behind our own static, and early by the loader.
const icu::Normalizer2* nfkc_instance() {
  // A failure is kept as well: the pointer then stays null and normalize gives back its text
  // without NFKC. ICU owns the object, so it must not be deleted.
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* made = icu::Normalizer2::getNFKCInstance(status);
    return U_FAILURE(status) ? nullptr : made;
  }();
  return instance;
}

}  // namespace

void prepare() {
  // A first normalisation builds what ICU builds lazily for the NFKC data.
  (void)normalize("ｱ");
}

std::string normalize(std::string_view utf8) {
  // Cleaned before anything can fail, so the early returns below also give valid UTF-8.
  const std::string valid = text::sanitize_utf8(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = nfkc_instance();
  if (nfkc == nullptr) return valid;
  const icu::UnicodeString in = icu::UnicodeString::fromUTF8(valid);
  const icu::UnicodeString normalized = nfkc->normalize(in, status);
  if (U_FAILURE(status)) return valid;
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

// Empty input gives an empty string, not nothing. Plain capitals keep their case while Ō becomes a
// lower-case oo; from_romaji evens that out later.
std::optional<std::string> latin(std::string_view normalized) {
  std::string out;
  std::size_t pos = 0;
  while (pos < normalized.size()) {
    const char32_t cp = text::next_code_point(normalized, pos);
    if (cp < 0x80) {
      // Digits, spaces and punctuation pass too; refusing them is left to from_romaji.
      out += static_cast<char>(cp);
      continue;
    }
    // ā â Ā Â, ē ê, ī î, ō ô, ū û: the long vowel doubled.
    char vowel = 0;
    switch (cp) {
      case U'ā': case U'â': case U'Ā': case U'Â': vowel = 'a'; break;
      case U'ē': case U'ê': case U'Ē': case U'Ê': vowel = 'e'; break;
      case U'ī': case U'î': case U'Ī': case U'Î': vowel = 'i'; break;
      case U'ō': case U'ô': case U'Ō': case U'Ô': vowel = 'o'; break;
      case U'ū': case U'û': case U'Ū': case U'Û': vowel = 'u'; break;
      default: return std::nullopt;
    }
    out += vowel;
    out += vowel;
  }
  return out;
}

namespace {

// Each kana here is three bytes of UTF-8, so steps of three compare whole characters and cannot
// match across two of them.
bool in_row(std::string_view kana_before, std::string_view row) {
  for (std::size_t i = 0; i + 3 <= row.size(); i += 3)
    if (kana_before == row.substr(i, 3)) return true;
  return false;
}

// The small ょ belongs here so that the お after きょ is also seen as a long vowel.
constexpr std::string_view O_ROW = "おこごそぞとどのほぼぽもよょろを";
constexpr std::string_view E_ROW = "えけげせぜてでねへべぺめれ";

}  // namespace

std::vector<std::string> romaji_readings(std::string_view ascii) {
  std::string typed;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    char c = ascii[i];
    if (c == ' ') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    typed += c;
  }
  // Hepburn's m before a labial is the syllabic n.
  for (std::size_t i = 0; i + 1 < typed.size(); ++i)
    if (typed[i] == 'm' && (typed[i + 1] == 'b' || typed[i + 1] == 'p' || typed[i + 1] == 'm') &&
        (i + 2 >= typed.size() || typed[i + 1] != 'm' || is_vowel(typed[i + 2])) && i > 0 && is_vowel(typed[i - 1]))
      typed[i] = 'n';
  // By now shimbun reads shinbun and amma reads anma (あんま); left as mm, the latter would have
  // turned into っ.
  const auto literal = from_romaji(typed);
  if (!literal) return {};
  std::vector<std::string> out{*literal};
  // Places where the reading may differ from the letters, each tried both ways.
  const std::string& k = *literal;
  // Every kana the table yields is three bytes long, so i lands on character starts. It begins at
  // the second kana because the rules look at the one before, and so a lone わ is never read as は.
  for (std::size_t i = 3; i + 3 <= k.size() && out.size() < 16; i += 3) {
    const std::string_view here(k.data() + i, 3);
    const std::string_view before(k.data() + i - 3, 3);
    std::string_view instead;
    if (here == "お" && in_row(before, O_ROW)) instead = "う";
    else if (here == "え" && in_row(before, E_ROW)) instead = "い";
    else if (here == "わ" && i + 3 == k.size()) instead = "は";
    // Kunrei writes づ and ぢ as zu and zi: tuzuku, tizimu.
    else if (here == "ず" && before == "つ") instead = "づ";
    else if (here == "じ" && before == "ち") instead = "ぢ";
    if (instead.empty()) continue;
    // Fixed before the loop, so variants added for this place are not visited again. Each place
    // doubles the list: とおきょお gains とうきょお at the first お, then とおきょう and とうきょう at the last. Four
    // places fill all 16, and later ones keep their literal kana.
    const std::size_t n = out.size();
    for (std::size_t j = 0; j < n && out.size() < 16; ++j) {
      // A copy, not a reference, since push_back may move the strings.
      std::string v = out[j];
      // Three bytes replace three, so the offsets found in the literal reading hold in every
      // variant.
      v.replace(i, 3, instead);
      out.push_back(std::move(v));
    }
  }
  return out;
}

}  // namespace kana

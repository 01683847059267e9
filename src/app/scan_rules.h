#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// When a text that another program selected or copied opens the pop-up. No Qt here: the
// watcher reads the clipboard and the keyboard and asks these rules.
namespace scan {

using Clock = std::chrono::steady_clock;

enum class Source { selection, clipboard };

// The modifier that must be held while selecting, or none.
enum class Modifier { none, ctrl, alt, shift, meta };

struct Options {
  bool selection = false;  // "選択範囲を調べる"
  Modifier modifier = Modifier::ctrl;
  bool clipboard = false;    // "コピーしたら調べる"
  bool double_copy = true;   // the same text copied twice within a second, with "コピーしたら調べる" off
  std::size_t max_chars = 200;
  // Wayland has no primary selection that a client may read safely.
  bool wayland = false;
};

// Why a change opens nothing; `open` opens the pop-up.
enum class Verdict { open, off, no_modifier, wayland, empty, no_japanese, too_long, own, repeated, first_copy };

struct Change {
  Source source = Source::clipboard;
  std::string text;
  bool own = false;           // one of our own windows put it there
  bool modifier_held = false;  // the chosen modifier was held when it changed
  Clock::time_point at;
};

// How long a second change of the same text counts as a repeat, or as a double copy.
constexpr std::chrono::milliseconds REPEAT_WINDOW{1000};
constexpr std::size_t MAX_CHARS_LIMIT = 1000;

// Holds a Japanese character: kana, kanji, the iteration mark, half-width katakana.
bool has_japanese(const std::string& text);
// The text as searched: trimmed, line breaks and tabs as spaces.
std::string cleaned(const std::string& text);

class Rules {
 public:
  explicit Rules(Options options = {}) : _options(options) {}
  void set_options(const Options& options) { _options = options; }
  const Options& options() const { return _options; }

  // Decides, and remembers the change for the next one.
  Verdict judge(const Change& change);

 private:
  struct Seen {
    std::string text;
    Clock::time_point at;
  };
  bool _recent(const std::optional<Seen>& seen, const Change& change) const;

  Options _options;
  std::optional<Seen> _last_selection;
  std::optional<Seen> _last_copy;
  std::optional<Seen> _last_opened;
};

const char* verdict_name(Verdict verdict);

}  // namespace scan

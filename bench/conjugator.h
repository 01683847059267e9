#pragma once
// A forward conjugator for the generated table: from a dictionary form and its EDICT class to
// every form the chains below give, written from grammar references on its own, apart from the
// search's deinflection rules, so that the table finds what those rules miss.
#include <string>
#include <vector>

namespace conjugator {

struct Form {
  std::string text;   // the inflected form
  std::string chain;  // its steps, "causative+passive+past"
};

// Every form of `dictionary` (written in kanji or kana) of EDICT class `code` (v1, v1-s, v5k,
// v5k-s, v5u-s, v5r-i, v5aru, vk, vs-i, vs, vs-s, vz, adj-i); none for another class or a word
// that does not end as its class does. No chain takes the same step twice.
std::vector<Form> conjugate(const std::string& dictionary, const std::string& code);

// The kana spelling of a word: its reading with a する noun's する kept (勉強 → べんきょう).
struct Word {
  std::string code, written, reading;
};
// The words of a file of lines "class<TAB>written<TAB>reading" ('#' starts a comment).
std::vector<Word> load_words(const std::string& path);

}  // namespace conjugator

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

// A word of the generated table.
struct Word {
  std::string code, written, reading;
  std::string variant;  // a headword whose forms are the same (訳す for 訳する), or empty
};
// The words of a file of lines "class<TAB>written<TAB>reading[<TAB>variant]" ('#' starts a comment).
std::vector<Word> load_words(const std::string& path);

}  // namespace conjugator

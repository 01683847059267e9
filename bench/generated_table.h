#pragma once
// The generated table: every word of generated_words.tsv, in its written form and in kana,
// crossed with every chain the forward conjugator gives its class, scored by whether the search
// leads back to the word. Shared by the test that keeps a floor and the benchmark.
#include "conjugator.h"
#include "local_dictionary/edict_codes.h"
#include "local_dictionary/local_dictionary.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace generated {

struct Score {
  int first = 0;       // the word's entry first (in kana: an entry of the word's reading), or its variant
  int variant = 0;     // of those, its variant first
  int homograph = 0;   // of those, another word of which the form is equally a form (かった: 買う for 勝つ)
  int near_first = 0;  // or the typed form's own entry or a variant first, the word second or third
  int empty = 0;       // nothing at all on the page
  int total = 0;
  double percent(int n) const { return total == 0 ? 0 : 100.0 * n / total; }
};

struct Result {
  std::map<std::string, Score> by_chain;
  Score all;
  std::vector<std::string> misses;  // "chain\tform\tword\tfirst found"
};

// Whether the entry names the word: one of its written forms, or for a kana form (or a word
// written in kana) its reading.
inline bool names(const nlohmann::json& entry, const std::string& written, const std::string& reading, bool kana) {
  for (const auto& form : entry["japanese"]) {
    if (form.value("word", "") == written) return true;
    if ((kana || written == reading) && form.value("reading", "") == reading) return true;
  }
  return false;
}
inline bool names(const nlohmann::json& entry, const conjugator::Word& w, bool kana) {
  return names(entry, w.written, w.reading, kana);
}
inline bool names_variant(const nlohmann::json& entry, const conjugator::Word& w) {
  return !w.variant.empty() && names(entry, w.variant, "", false);
}

// With `ms`, the time of each search in milliseconds.
// Whether the search reached the entry as a form and the conjugator gives the same text for one
// of its spellings and classes: the form is as much that word's (かった of 買う as of 勝つ).
inline bool homograph(const nlohmann::json& entry, const std::string& text) {
  if (!entry.contains("_found_as")) return false;
  for (const auto& sense : entry["senses"])
    for (const auto& pos : sense["parts_of_speech"])
      for (const auto& code : edict::all_codes()) {
        if (code.meaning.kind != edict::CodeKind::pos || code.meaning.name != pos.get<std::string>()) continue;
        for (const auto& form : entry["japanese"])
          for (const char* key : {"word", "reading"}) {
            if (!form.contains(key)) continue;
            for (const auto& f : conjugator::conjugate(form[key].get<std::string>(), std::string(code.code)))
              if (f.text == text) return true;
          }
      }
  return false;
}

inline Result score(const LocalDictionary& dictionary, const std::vector<conjugator::Word>& words,
                    std::vector<double>* ms = nullptr) {
  Result r;
  for (const conjugator::Word& w : words)
    for (int kana = 0; kana < 2; ++kana) {
      if (kana && w.reading == w.written) continue;
      for (const auto& form : conjugator::conjugate(kana ? w.reading : w.written, w.code)) {
        const auto start = std::chrono::steady_clock::now();
        const auto page = dictionary.api_page(form.text, 1);
        if (ms) ms->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const auto& data = page["data"];
        Score& s = r.by_chain[form.chain];
        for (Score* t : {&s, &r.all}) ++t->total;
        if (data.empty()) {
          for (Score* t : {&s, &r.all}) ++t->empty;
          r.misses.push_back(form.chain + "\t" + form.text + "\t" + w.written + "\t(nothing)");
          continue;
        }
        if (names(data[0], w, kana) || names_variant(data[0], w)) {
          for (Score* t : {&s, &r.all}) ++t->first, ++t->near_first, t->variant += !names(data[0], w, kana);
          continue;
        }
        if (homograph(data[0], form.text)) {
          for (Score* t : {&s, &r.all}) ++t->first, ++t->near_first, ++t->homograph;
          continue;
        }
        bool near = false;
        for (std::size_t i = 1; i < 3 && i < data.size(); ++i) near = near || names(data[i], w, kana);
        if (near)
          for (Score* t : {&s, &r.all}) ++t->near_first;
        const auto& f = data[0]["japanese"][0];
        r.misses.push_back(form.chain + "\t" + form.text + "\t" + w.written + "\t" +
                           f.value("word", f.value("reading", "")) + (near ? " (word 2nd or 3rd)" : ""));
      }
    }
  return r;
}

}  // namespace generated

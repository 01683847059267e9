#pragma once
// The judgement set (judgement_set.tsv): queries with the headword a learner means, scored
// against a loaded dictionary by kind. Shared by the test that keeps a floor and the benchmark.
#include "local_dictionary/local_dictionary.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace judgement {

struct Query {
  std::string kind;
  std::string text;
  std::vector<std::string> accepted;  // the expected headword first; "語【ご】" names a reading too
};

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return out;
    pos = end + 1;
  }
}

inline std::vector<Query> load(const std::string& path) {
  std::vector<Query> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = split(line, '\t');
    if (fields.size() < 3) continue;
    Query q{fields[0], fields[1], {fields[2]}};
    if (fields.size() > 3 && !fields[3].empty())
      for (auto& alt : split(fields[3], '|')) q.accepted.push_back(alt);
    out.push_back(std::move(q));
  }
  return out;
}

// The first entry's headword and reading as "語【ご】"; empty when nothing is found.
inline std::string first_found(const nlohmann::json& page) {
  const auto& data = page["data"];
  if (data.empty()) return {};
  const auto& form = data[0]["japanese"][0];
  const std::string reading = form["reading"].get<std::string>();
  const std::string word = form.contains("word") ? form["word"].get<std::string>() : reading;
  return word + "【" + reading + "】";
}

inline std::string first_found(const LocalDictionary& dictionary, const std::string& query) {
  return first_found(dictionary.api_page(query, 1));
}

// A query whose expected word is written "!語" is a form no grammar allows: that word is
// nowhere on its first page.
inline bool impossible(const Query& q) { return q.accepted.front().starts_with("!"); }

inline bool on_page(const nlohmann::json& page, const std::string& headword) {
  for (const auto& entry : page["data"])
    for (const auto& form : entry["japanese"])
      if (form.value("word", form.value("reading", "")) == headword) return true;
  return false;
}

inline bool accepted(const Query& q, const std::string& found) {
  const std::string word = found.substr(0, found.find("【"));
  for (const std::string& a : q.accepted)
    if (a.find("【") != std::string::npos ? a == found : a == word) return true;
  return false;
}

struct Score {
  int right = 0;
  int total = 0;
  double percent() const { return total == 0 ? 0 : 100.0 * right / total; }
};

struct Result {
  std::map<std::string, Score> by_kind;
  Score all;
  std::vector<std::string> misses;  // "kind\tquery\tfound"
};

inline Result score(const LocalDictionary& dictionary, const std::vector<Query>& queries) {
  Result r;
  for (const Query& q : queries) {
    const auto page = dictionary.api_page(q.text, 1);
    const std::string found = first_found(page);
    const bool ok = impossible(q) ? !on_page(page, q.accepted.front().substr(1)) : !found.empty() && accepted(q, found);
    Score& s = r.by_kind[q.kind];
    ++s.total;
    ++r.all.total;
    if (ok) {
      ++s.right;
      ++r.all.right;
    } else {
      r.misses.push_back(q.kind + "\t" + q.text + "\t" + (found.empty() ? "(nothing)" : found));
    }
  }
  return r;
}

}  // namespace judgement

#pragma once

#include "common/json_util.h"
#include "dictionary/example_block.h"
#include "translation/translator.h"

#include <cstddef>
#include <string>
#include <vector>

// Inputs of the service's shape for the benchmarks, made in memory.
namespace bench_data {

// The headword of entry i; the search page's block i carries the same one.
std::string headword(int i);

// A search page of the service's shape: headword blocks first .. first+blocks-1, each
// with `senses` senses of `examples` examples, then a column of name blocks (no headword
// display) up to min_bytes.
std::string search_page(int first, int blocks, int senses, int examples, std::size_t min_bytes);

// API entries first .. first+count-1 whose headwords and definitions match the page's blocks.
std::vector<DictionaryEntry> entries(int first, int count, int senses);
// The blocks that parse_word_page gives for search_page(first, count, senses, examples, ...).
std::vector<ExampleBlock> blocks(int first, int count, int senses, int examples);
// An API page body: {"meta": {"status": 200}, "data": [...]}.
std::string api_page(const std::vector<DictionaryEntry>& entries);

// Key i of a generated cache: 60 ASCII characters.
std::string cache_key(std::size_t i);
// A cache file of `count` members: 60-character English keys, 60-character Ukrainian values.
std::string cache_file(std::size_t count);

// A folder of its own on the disk the files would live on, removed with the object.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

void write_file(const std::string& path, const std::string& data);

// A Translator whose keyless engine answers in-process ("uk:" before each text), so the
// figures hold the program's own work without a network round trip.
class LocalTranslator : public Translator {
 public:
  explicit LocalTranslator(const std::string& cache_path);
  std::size_t engine_calls = 0;

 private:
  std::vector<std::string> _google_free(const std::vector<std::string>& batch) override;
};

}  // namespace bench_data

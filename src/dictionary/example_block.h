#pragma once

#include <string>
#include <vector>

// A sentence as (Japanese, English). On an entry's sense it is stored as the
// JSON array ["jp", "en"] inside the sense's "examples" member.
struct ExamplePair {
  std::string jp;
  std::string en;
  bool operator==(const ExamplePair&) const = default;
};

struct BlockSense {
  std::string def;
  std::vector<ExamplePair> examples;
};

// One headword block of a search page.
struct ExampleBlock {
  std::string key;
  std::vector<BlockSense> senses;
  bool used = false;
};

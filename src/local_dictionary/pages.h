#pragma once

#include "local_dictionary/entry_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace local_dict {

// One entry in the shape of the service's word-search API.
nlohmann::json entry_json(const EntryStore& store, std::uint32_t entry, const std::string& slug);

// The search page: the keyword and the page's headwords with their first glosses, and no
// example sentences, so the page parser finds no headword blocks in it.
std::string search_page_html(const EntryStore& store, std::string_view keyword, int page,
                             const std::vector<std::uint32_t>& entries);

}  // namespace local_dict

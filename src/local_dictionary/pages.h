#pragma once

#include "common/json_util.h"
#include "local_dictionary/entry_store.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace local_dict {

// The most forms an entry shows: EDICT's largest entries have a few dozen, and a crafted file
// with tens of thousands would only flood the page.
inline constexpr std::size_t MAX_FORMS = 100;

// One entry in the shape of the service's word-search API.
DictionaryEntry entry_json(const EntryStore& store, std::uint32_t entry, const std::string& slug);

}  // namespace local_dict

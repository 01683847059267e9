#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The texts of the status line and the count label.
namespace status_text {

// A word of more than 20 characters is shown by its first 20 and "…".
std::string searching(const std::string& word);
// After the statuses of a search whose text was cut to its first `searched` characters
// (a build given a service origin).
std::string cut(std::size_t searched);
// Before the statuses of such a search on the local dictionary: what the user must know first.
std::string cut_first(std::size_t searched);
// The tooltip's line about it, naming the text by its first 20 characters.
std::string cut_tip(const std::string& word, std::size_t searched);
// The local dictionary is being made ready to search (its index built at a first start).
std::string preparing();
// A search that waits for it.
std::string searching_while_preparing(const std::string& word);
// A search that may wait for the names while they load.
std::string searching_while_names(const std::string& word);
std::string loading_more();
std::string translating();
std::string no_more();
// "「{word}」{n}件" and "（{label}）" when the engine has a label.
std::string count(const std::string& word, std::size_t n, const std::string& last_engine);
std::string untranslated(const std::string& warning);
// The same in Japanese, for the local dictionary: the engine's own message (English, with
// the address) goes to the tooltip.
std::string untranslated_brief(const std::string& warning);
// The warning of an `untranslated` status; nothing for any other status.
std::optional<std::string> warning_of(const std::string& status);
std::string error(const std::string& description);
// At start-up, when there is no home folder to keep the files in.
std::string no_home();

// Empty for engines without a label (and before the first translation).
std::string engine_label(const std::string& last_engine);
// "{n}件表示中", "（これで全部です）" when done; empty with no entries.
std::string count_label(std::size_t n, bool done);

// A Ukrainian keyword and the English it was searched as: «собака» → dog; `from_cache` when
// it came offline from the glosses' Ukrainian already kept.
std::string searched_as(const std::string& ukrainian, const std::string& english, bool from_cache);
// Why a Ukrainian keyword was not searched: no engine answered (`reason`), nothing kept.
std::string not_searched(const std::string& ukrainian, const std::string& reason);

}  // namespace status_text

#pragma once

#include "view/display_rows.h"

#include <string>
#include <vector>

// A tab-separated file of the shown entries for flash-card programs, one line
// per entry: headword, reading, the Ukrainian senses joined with "; ", and
// the examples as "Japanese — Ukrainian" joined with " / ". Built from the
// rows already shown, so it costs no translation.
namespace anki {

constexpr const char* SUGGESTED_NAME = "velmori_anki.tsv";
constexpr const char* DEFAULT_SUFFIX = "tsv";

std::string tsv(const std::vector<DisplayRow>& rows);

// Tabs and line breaks become spaces, so a field stays one field.
std::string field(const std::string& text);

}  // namespace anki

#pragma once

#include <chrono>
#include <exception>
#include <string>

// "YYYY-MM-DD HH:MM:SS.ffffff" in local time; the fraction is left out when
// the microseconds are zero.
std::string log_timestamp(std::chrono::system_clock::time_point when);

// One record of the error log, with "\n" line breaks.
std::string log_record(const std::string& timestamp, const std::string& word,
                       const std::string& description);

// Appends one record with the platform's line breaks; failures are ignored. An empty path
// (no home folder) writes nothing.
void log_error(const std::string& path, const std::string& word, const std::exception& failure);

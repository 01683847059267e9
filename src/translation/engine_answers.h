#pragma once

#include <string>
#include <vector>

struct HttpResponse;

// What the three engines make of an answer body, apart from the request around it.
// A body of another shape fails with VelmoriError("ResponseError") or, when it is not
// JSON at all, "JSONDecodeError"; neither is a TranslationError.

// The keyless endpoint's status-200 answer: the pieces of its segments, joined.
std::string free_answer(const HttpResponse& response);

// Google Cloud Translation's status-200 answer: each translatedText, references decoded.
std::vector<std::string> google_answer(const HttpResponse& response);
// The message of a Google error answer: error.message, else the body cut to 200 code points;
// either with the key hidden (hide_secret), the body before it is cut.
std::string google_error_message(const std::string& body_text, const std::string& key);
// The hint that follows the status in a Google error, or empty.
std::string google_error_hint(long status, const std::string& message);

// DeepL's status-200 answer: each translation's text, as sent.
std::vector<std::string> deepl_answer(const HttpResponse& response);

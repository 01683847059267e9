#pragma once

#include "keep/word_list.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Poster;

// Talks to AnkiConnect on a detached thread of its own, one request chain at a time; the
// answer comes back as a closure posted to the event loop, never while the window waits.
class AnkiSender {
 public:
  struct Choices {
    std::vector<std::string> decks;
    std::vector<std::string> models;
    bool cut = false;  // Anki had more names than are shown
  };
  enum class Result { added, duplicate, down, failed };
  struct Outcome {
    Result result = Result::failed;
    std::string message;  // Anki's own text of a failure, one line, cut short
  };

  AnkiSender(std::shared_ptr<Poster> poster, std::chrono::milliseconds timeout)
      : _poster(std::move(poster)), _timeout(timeout) {}

  // deckNames and modelNames; `failed` gets a failure's outcome.
  void fetch_choices(const std::string& address, std::function<void(Choices)> done,
                     std::function<void(Outcome)> failed);
  // modelFieldNames, canAddNotes, then addNote unless Anki would refuse it as a duplicate.
  void send(const std::string& address, const std::string& deck, const std::string& model, const KeptWord& word,
            bool with_english, std::function<void(Outcome)> done);

  bool running() const { return *_running; }

 private:
  void _run(std::function<std::function<void()>()> work);

  std::shared_ptr<Poster> _poster;
  std::chrono::milliseconds _timeout;
  // Read and written on the event-loop thread only.
  std::shared_ptr<bool> _running = std::make_shared<bool>(false);
};

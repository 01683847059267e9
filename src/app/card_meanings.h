#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Poster;
class Translator;

// The Ukrainian of the kanji cards' English meanings, through the window's one Translator.
// The Translator serves one thread at a time, and a search worker uses it while a search or
// further load runs. So a card asks it only while no action runs: straight from its cache
// on this thread, else on a worker of its own; an action started meanwhile waits for that
// worker (after_turn), and a card shown while an action runs shows the English until the
// action has ended (translator_freed). Everything here runs on the event-loop thread.
class CardMeanings {
 public:
  struct Hooks {
    std::function<bool()> translator_idle;  // no action's worker holds the Translator
    std::function<void()> hand_over;        // the options' keys and engine to the Translator
    std::function<void()> translated;       // new translations came: show them
  };

  CardMeanings(std::shared_ptr<Translator> translator, std::shared_ptr<Poster> poster, Hooks hooks);

  // The meanings as the card shows them now: the Ukrainian known, else the English. With
  // `ask`, the ones without Ukrainian go to the Translator when it is free.
  std::vector<std::string> shown(const std::vector<std::string>& english, bool ask);
  // A card translation is running on its worker.
  bool running() const { return _running; }
  // Runs `action` now, or when the running card translation has ended (the last one asked).
  void after_turn(std::function<void()> action);
  // Translates `texts` on the worker as a card's meanings are, for another user of the
  // Translator (the word list); `done` gets what came back, the English for a text not
  // translated. False, with nothing started, while the Translator is not free.
  using Done = std::function<void(const std::unordered_map<std::string, std::string>&)>;
  bool translate(std::vector<std::string> texts, Done done);

 private:
  void _start(std::vector<std::string> texts);
  void _done(const std::unordered_map<std::string, std::string>& got);

  std::shared_ptr<Translator> _translator;
  std::shared_ptr<Poster> _poster;
  Hooks _hooks;
  std::unordered_map<std::string, std::string> _known;
  bool _running = false;
  std::function<void()> _waiting;
  Done _done_for;
};

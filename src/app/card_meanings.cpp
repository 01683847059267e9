#include "app/card_meanings.h"

#include "app/poster.h"
#include "translation/translator.h"

#include <thread>
#include <utility>

CardMeanings::CardMeanings(std::shared_ptr<Translator> translator, std::shared_ptr<Poster> poster, Hooks hooks)
    : _translator(std::move(translator)), _poster(std::move(poster)), _hooks(std::move(hooks)) {}

std::vector<std::string> CardMeanings::shown(const std::vector<std::string>& english, bool ask) {
  const bool free = !_running && _hooks.translator_idle();
  std::vector<std::string> out;
  std::vector<std::string> missing;
  for (const std::string& e : english) {
    if (const auto it = _known.find(e); it != _known.end()) {
      out.push_back(it->second);
      continue;
    }
    // Nobody else uses the Translator now, so this thread may read its cache.
    if (const std::string* cached = free ? _translator->cached_translation(e) : nullptr) {
      _known.emplace(e, *cached);
      out.push_back(*cached);
      continue;
    }
    out.push_back(e);
    missing.push_back(e);
  }
  if (ask && free && !missing.empty()) _start(std::move(missing));
  return out;
}

void CardMeanings::_start(std::vector<std::string> texts) {
  _running = true;
  _hooks.hand_over();
  std::thread([translator = _translator, poster = _poster, texts = std::move(texts), this] {
    std::unordered_map<std::string, std::string> got;
    try {
      got = translator->translate_many(texts);
    } catch (...) {
      // An engine answer of the wrong shape: the card keeps the English.
    }
    // Dropped once the window is gone, and `this` with it.
    poster->post([this, got = std::move(got)] { _done(got); });
  }).detach();
}

void CardMeanings::_done(const std::unordered_map<std::string, std::string>& got) {
  _running = false;
  for (const auto& [english, ukrainian] : got) {
    // A text that came back unchanged is untranslated: asked again by a later card.
    if (ukrainian != english) _known[english] = ukrainian;
  }
  if (_done_for) std::exchange(_done_for, nullptr)(got);
  // The card first: the action that waited takes the Translator next.
  _hooks.translated();
  if (_waiting) {
    auto action = std::move(_waiting);
    _waiting = nullptr;
    action();
  }
}

bool CardMeanings::translate(std::vector<std::string> texts, Done done) {
  if (_running || !_hooks.translator_idle()) return false;
  _done_for = std::move(done);
  _start(std::move(texts));
  return true;
}

void CardMeanings::after_turn(std::function<void()> action) {
  if (_running) {
    _waiting = std::move(action);
  } else {
    action();
  }
}

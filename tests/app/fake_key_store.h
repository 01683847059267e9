#pragma once

#include "app/key_store.h"

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A key store whose answers the test holds back and lets go. Answers always come
// later, from the event loop, as a real store's do.
class FakeKeyStore : public KeyStore {
 public:
  enum class Mode {
    answering,  // each operation is answered from the event loop
    stalled,    // operations wait for resume()
    silent,     // operations are never answered
  };

  Mode mode = Mode::answering;
  // The entries the store holds.
  std::map<std::string, std::string> entries;
  // This many of the next operations fail (and change nothing).
  int failures = 0;
  // Every operation asked for, as "read google_key", "write google_key=..." or "remove ...".
  std::vector<std::string> asked;

  void read(const std::string& account, Callback done) override { _take({"read", account, {}, std::move(done)}); }
  void write(const std::string& account, const std::string& text, Callback done) override {
    _take({"write", account, text, std::move(done)});
  }
  void remove(const std::string& account, Callback done) override {
    _take({"remove", account, {}, std::move(done)});
  }

  // Answers every held operation, in order, and the later ones as they come.
  void resume() {
    mode = Mode::answering;
    while (!_held.empty()) {
      _post(std::move(_held.front()));
      _held.pop_front();
    }
  }

  // Operations asked for and not answered yet.
  int unanswered() const { return static_cast<int>(_held.size()) + _silenced + _posted; }

 private:
  struct Operation {
    std::string kind;
    std::string account;
    std::string text;
    Callback done;
  };

  void _take(Operation op) {
    asked.push_back(op.kind + " " + op.account + (op.kind == "write" ? "=" + op.text : ""));
    switch (mode) {
      case Mode::answering:
        _post(std::move(op));
        break;
      case Mode::stalled:
        _held.push_back(std::move(op));
        break;
      case Mode::silent:
        ++_silenced;
        break;
    }
  }

  void _post(Operation op) {
    ++_posted;
    QMetaObject::invokeMethod(
        _context.get(), [this, op = std::move(op)] {
          --_posted;
          _answer(op);
        },
        Qt::QueuedConnection);
  }

  void _answer(const Operation& op) {
    Answer answer{Outcome::done, {}};
    if (failures > 0) {
      --failures;
      answer.outcome = Outcome::failed;
    } else if (op.kind == "read") {
      const auto found = entries.find(op.account);
      if (found == entries.end()) {
        answer.outcome = Outcome::not_found;
      } else {
        answer.text = found->second;
      }
    } else if (op.kind == "write") {
      entries[op.account] = op.text;
    } else {
      entries.erase(op.account);
    }
    if (op.done) op.done(answer);
  }

  std::deque<Operation> _held;
  int _silenced = 0;
  int _posted = 0;
  std::unique_ptr<QObject> _context = std::make_unique<QObject>();
};

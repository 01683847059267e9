/*
 * Runs the AnkiConnect calls on a background thread and brings their outcome back through the
 * poster. fetch_choices and send each give _run a job that does the network work and returns a
 * closure; _run posts that closure, which calls the caller's callback. Failures are caught inside
 * the jobs and handed on as an Outcome.
 */
#include "app/anki_sender.h"

#include "anki/anki_connect.h"
#include "app/poster.h"

#include <thread>

namespace {

const char* const TAG = "velmori_uk";

AnkiSender::Outcome outcome_of(const AnkiError& e) {
  return {e.down() ? AnkiSender::Result::down : AnkiSender::Result::failed, plain_message(e.what())};
}

}  // namespace

// The thread takes copies of _poster and _running and never touches `this`. `work` runs on the
// thread, the function it returns on the poster's side.
void AnkiSender::_run(std::function<std::function<void()>()> work) {
  *_running = true;
  std::thread([poster = _poster, running = _running, work = std::move(work)] {
    std::function<void()> answer;
    try {
      answer = work();
    } catch (...) {
      // An exception leaving the thread would end the program. The empty answer still gets posted,
      // so `running` is cleared, but no callback is called.
      answer = [] {};
    }
    // `running` is cleared on the event loop, before the answer runs.
    poster->post([running, answer = std::move(answer)] {
      *running = false;
      // With the flag already cleared, the callback can start another job without having its flag
      // reset afterwards.
      answer();
    });
  }).detach();
}

void AnkiSender::fetch_choices(const std::string& address, std::function<void(Choices)> done,
                               std::function<void(Outcome)> failed) {
  _run([address, timeout = _timeout, done = std::move(done), failed = std::move(failed)]() -> std::function<void()> {
    try {
      AnkiConnect anki(address, timeout);
      bool decks_cut = false;
      bool models_cut = false;
      Choices choices{anki.deck_names(&decks_cut), anki.model_names(&models_cut), false};
      // Read only after both calls have filled their flags; the false above just holds the place.
      choices.cut = decks_cut || models_cut;
      return [done, choices = std::move(choices)] { done(choices); };
    } catch (const AnkiError& e) {
      return [failed, outcome = outcome_of(e)] { failed(outcome); };
    } catch (const std::exception& e) {
      return [failed, message = plain_message(e.what())] { failed({Result::failed, message}); };
    }
  });
}

void AnkiSender::send(const std::string& address, const std::string& deck, const std::string& model,
                      const KeptWord& word, bool with_english, std::function<void(Outcome)> done) {
  // _timeout is copied on the calling thread, so the job needs no member of the sender.
  _run([=, timeout = _timeout]() -> std::function<void()> {
    Outcome outcome;
    try {
      AnkiConnect anki(address, timeout);
      const AnkiNote note = note_of(word, deck, model, anki.model_field_names(model), with_english, TAG);
      // Any refusal by can_add is reported as a duplicate, and add_note isn't called.
      if (!anki.can_add(note)) {
        outcome.result = Result::duplicate;
      } else {
        anki.add_note(note);
        outcome.result = Result::added;
      }
    } catch (const AnkiError& e) {
      outcome = outcome_of(e);
    } catch (const std::exception& e) {
      outcome = {Result::failed, plain_message(e.what())};
    }
    return [done, outcome] { done(outcome); };
  });
}

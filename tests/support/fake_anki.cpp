/*
 * Plays the part of AnkiConnect on a local HTTP server, so that tests can run without Anki. A POST
 * is parsed, recorded and, while the server is held, kept waiting; _answer then replies from the
 * decks, models and notes in memory. The server's threads and the test share this state under
 * _lock. refused_address stands apart and gives an address where nothing listens.
 */
#include "support/fake_anki.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Json = nlohmann::json;

FakeAnki::FakeAnki() {
  _server.server.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
    // With exceptions off, a body that is not JSON becomes a discarded value. It is still
    // recorded, and _answer then replies with an error.
    Json request = Json::parse(req.body, nullptr, false);
    {
      std::unique_lock lock(_lock);
      // Recorded before the wait, so a test can see that a request has arrived while its answer is
      // held back.
      _requests.push_back(request);
      // The wait gives up _lock while it sleeps, so release() and the getters can still take it.
      _released.wait(lock, [this] { return !_held; });
    }
    // The block above has ended by now, because _answer takes _lock itself.
    res.set_content(_answer(request).dump(), "application/json");
  });
  _server.start();
}

FakeAnki::~FakeAnki() {
  // A handler still waiting would not return by itself, so it is let go before the server stops.
  release();
  _server.stop();
}

void FakeAnki::set_decks(std::vector<std::string> decks) {
  std::lock_guard lock(_lock);
  _decks = std::move(decks);
}

void FakeAnki::set_models(std::map<std::string, std::vector<std::string>> models) {
  std::lock_guard lock(_lock);
  _models = std::move(models);
}

// While the text is not empty, each request is answered with it; an empty text brings back normal
// answers.
void FakeAnki::fail_with(std::string text) {
  std::lock_guard lock(_lock);
  _error = std::move(text);
}

void FakeAnki::hold() {
  std::lock_guard lock(_lock);
  _held = true;
}

void FakeAnki::release() {
  {
    std::lock_guard lock(_lock);
    _held = false;
  }
  _released.notify_all();
}

std::vector<Json> FakeAnki::notes() const {
  std::lock_guard lock(_lock);
  return _notes;
}

std::vector<std::string> FakeAnki::actions() const {
  std::lock_guard lock(_lock);
  std::vector<std::string> out;
  // A request that is not an object gives an empty action, so the places match those in
  // requests().
  for (const Json& r : _requests) out.push_back(r.is_object() ? r.value("action", "") : "");
  return out;
}

std::vector<Json> FakeAnki::requests() const {
  std::lock_guard lock(_lock);
  return _requests;
}

// Two notes are the same if their model and the value of its first field agree; the deck and the
// other fields do not count. Takes no lock, since _answer already holds it.
bool FakeAnki::_duplicate(const Json& note) const {
  const auto first = [this](const Json& n) -> std::string {
    const auto model = _models.find(n.value("modelName", ""));
    if (model == _models.end() || model->second.empty()) return {};
    return n["fields"].value(model->second.front(), "");
  };
  for (const Json& kept : _notes) {
    if (kept["modelName"] == note["modelName"] && first(kept) == first(note)) return true;
  }
  return false;
}

Json FakeAnki::_answer(const Json& request) {
  std::lock_guard lock(_lock);
  const auto error = [](const std::string& text) { return Json{{"result", nullptr}, {"error", text}}; };
  const auto result = [](Json value) { return Json{{"result", std::move(value)}, {"error", nullptr}}; };
  if (!_error.empty()) return error(_error);
  // The test for an object comes first because value() throws on any other type.
  if (!request.is_object() || request.value("version", 0) != 6) return error("unsupported version");
  const std::string action = request.value("action", "");
  const Json params = request.value("params", Json::object());
  if (action == "deckNames") return result(_decks);
  if (action == "modelNames") {
    Json names = Json::array();
    for (const auto& [name, fields] : _models) names.push_back(name);
    return result(names);
  }
  if (action == "modelFieldNames") {
    const auto model = _models.find(params.value("modelName", ""));
    if (model == _models.end()) return error("model was not found: " + params.value("modelName", ""));
    return result(model->second);
  }
  if (action == "canAddNotes") {
    Json answers = Json::array();
    // Gives one answer per note, in the order asked. They are compared with the stored notes, not
    // with each other, and nothing is stored.
    for (const Json& note : params["notes"]) answers.push_back(!_duplicate(note));
    return result(answers);
  }
  if (action == "addNote") {
    const Json& note = params["note"];
    if (std::find(_decks.begin(), _decks.end(), note.value("deckName", "")) == _decks.end())
      return error("deck was not found: " + note.value("deckName", ""));
    if (_duplicate(note)) return error("cannot create note because it is a duplicate");
    _notes.push_back(note);
    // The id follows the number of stored notes, so the first gets 1700000000001 and later ones
    // differ, as notes are not removed.
    return result(1700000000000LL + static_cast<long long>(_notes.size()));
  }
  return error("unsupported action");
}

std::string refused_address() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back. The socket is
  // closed without ever listening, so the port refuses connections.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

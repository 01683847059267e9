// The window's hot paths on the offscreen platform: showing rows, changing the text size,
// start-up to the window shown, and the memory held after a long search; the window at rest,
// Return to the painted results and the first start, each against a minimal Qt window (a
// line edit and a text view) measured in the same run.
//
// Start-up and memory run in a fresh process each (this executable with --startup-child or
// --memory-child), so that neither the benchmark's own state nor a warm Qt counts.
#include "bench_data.h"

#include "app/fonts.h"
#include "app/main_window.h"
#include "app/result_view.h"
#include "app/text_styles.h"
#include "dictionary/example_attachment.h"
#include "view/display_rows.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t VIEW_ROWS = 3000;
constexpr std::size_t CACHE_ENTRIES = 100000;
constexpr int PAGE_ENTRIES = 20;
constexpr int PAGES = 10;
constexpr int FURTHER_LOADS = 10;
constexpr int SENSES = 5;
constexpr int EXAMPLES = 3;
// How long the window rests while its CPU time is measured.
constexpr int REST_MS = 10000;
constexpr std::size_t SEARCH_PAGE_BYTES = 500 * 1024;
const char* const CREDENTIAL_SERVICE = "velmori_uk_bench";

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// 3,000 rows of every kind and tag: entries with examples, English kept beside the Ukrainian.
std::vector<DisplayRow> view_rows() {
  const bench_data::TempHome home;
  const int count = static_cast<int>(VIEW_ROWS / 30) + 1;
  auto entries = bench_data::entries(0, count, SENSES);
  auto blocks = bench_data::blocks(0, count, SENSES, EXAMPLES);
  attach_examples(entries, blocks);
  bench_data::LocalTranslator translator(home.file("cache.json"));
  auto rows = build_view(entries, translator, true, true);
  if (rows.size() < VIEW_ROWS) throw std::logic_error("too few rows");
  rows.resize(VIEW_ROWS);
  return rows;
}

// The row of the last headword, where a further load would scroll to.
std::optional<std::size_t> last_head(const std::vector<DisplayRow>& rows) {
  for (std::size_t i = rows.size(); i-- > 0;)
    if (rows[i].kind == "head") return i;
  return std::nullopt;
}

WindowConfig window_config(const std::string& home, const std::string& origin) {
  WindowConfig config;
  config.home = home;
  config.service_origin = origin;
  config.client_pause = [](double) {};
  config.translator.free_origin = config.translator.google_origin =
      config.translator.deepl_free_origin = config.translator.deepl_origin = origin;
  config.translator.pause = [](double) {};
  config.credential_service = CREDENTIAL_SERVICE;
  config.show_info = config.show_warning = [](QWidget*, const QString&, const QString&) {};
  return config;
}

void BM_Show(benchmark::State& state) {
  const auto rows = view_rows();
  const AppFonts fonts = AppFonts::make(platform::font_families(), 18);
  ResultView view{TextStyles(fonts)};
  view.resize(980, 620);
  view.show();
  QCoreApplication::processEvents();
  const ResultView::Page page{&rows, "", last_head(rows), false, false};
  for (auto _ : state) {
    view.show_page(page);
    // The first paint of what the user sees.
    view.viewport()->repaint();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["blocks"] = static_cast<double>(view.document()->blockCount());
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond);

void BM_ApplySize(benchmark::State& state) {
  const auto rows = view_rows();
  const bench_data::TempHome home;
  MainWindow window(window_config(home.path(), "http://127.0.0.1:9"));
  window.show();
  QCoreApplication::processEvents();
  window.show_rows(rows, "", std::nullopt);
  QCoreApplication::processEvents();
  QAbstractTextDocumentLayout* layout = window.result_view()->document()->documentLayout();
  int step = 0;
  for (auto _ : state) {
    window.set_text_size(++step % 2 ? 20 : 18);
    window.apply_size();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(layout->documentSize());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_ApplySize)->Unit(benchmark::kMillisecond);

// ---- child processes --------------------------------------------------------

struct Child {
  std::string out;
  int status = 0;
};

// Runs this executable with `args` and HOME set to `home`; returns its standard output.
Child run_child(const std::vector<std::string>& args, const std::string& home, std::int64_t* started) {
  std::vector<std::string> env_strings;
  // The cache folder too is the home's: the index file of the local dictionary lives there.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) env_strings.emplace_back(*e);
  env_strings.push_back("HOME=" + home);
  if (!std::getenv("QT_QPA_PLATFORM")) env_strings.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  std::vector<std::string> arg_strings = {"/proc/self/exe"};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  if (!std::getenv("VELMORI_BENCH_VERBOSE"))
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  pid_t pid = 0;
  *started = now_ns();
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("posix_spawn failed");
  }
  Child child;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) child.out.append(buffer, n);
  close(pipe_fds[0]);
  waitpid(pid, &child.status, 0);
  return child;
}

// The value after `name` in "name value name value ..." output.
double field(const std::string& out, const std::string& name) {
  std::istringstream in(out);
  std::string word;
  while (in >> word)
    if (word == name && in >> word) return std::stod(word);
  throw std::runtime_error("the child did not report " + name + ": " + out);
}

// Counts the paints of one widget.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// Process start to the first paint of the result view, with the user's files as they are.
int startup_child(int argc, char** argv) {
  QApplication app(argc, argv);
  WindowConfig config;
  config.credential_service = CREDENTIAL_SERVICE;
  MainWindow window(config);
  PaintWatch watch(window.result_view()->viewport());
  window.show();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!watch.painted && std::chrono::steady_clock::now() < give_up)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (!watch.painted) return 2;
  std::printf("shown_ns %lld cache %zu\n", static_cast<long long>(now_ns()),
              window.translator().cache_size());
  std::fflush(stdout);
  _exit(0);  // the measure ends at the paint; the exit is not the user's wait
}

long proc_kb(const char* file, const char* name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
  return -1;
}
long status_kb(const char* name) { return proc_kb("/proc/self/status", name); }
// The proportional share: a page shared with other processes (the file cache's pages of a
// mapped file, the libraries) counts as its share only.
long pss_kb() { return proc_kb("/proc/self/smaps_rollup", "Pss:"); }

// `count` keywords spread over the benchmark's keyword list, of every kind.
std::vector<std::string> bench_keywords(std::size_t count) {
  std::vector<std::string> all;
  std::ifstream in(VELMORI_BENCH_DIR "/edict_keywords.txt");
  std::string line;
  while (std::getline(in, line))
    if (const std::size_t tab = line.find('\t'); tab != std::string::npos) all.push_back(line.substr(tab + 1));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count && !all.empty(); ++i) out.push_back(all[i * all.size() / count]);
  return out;
}

bool wait_idle(const MainWindow& window) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (window.state().busy && std::chrono::steady_clock::now() < give_up)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return !window.state().busy;
}

// A search and ten further loads against the fake service at argv[2].
int memory_child(int argc, char** argv) {
  QApplication app(argc, argv);
  MainWindow window(window_config("", argv[2]));
  window.show();
  QCoreApplication::processEvents();
  window.search_field()->setText("食べる");
  window.run_search();
  if (!wait_idle(window)) return 2;
  for (int i = 0; i < FURTHER_LOADS; ++i) {
    window.more_words();
    if (!wait_idle(window)) return 3;
  }
  QCoreApplication::processEvents();
  std::printf("rss_kb %ld hwm_kb %ld entries %zu cache %zu\n", status_kb("VmRSS:"), status_kb("VmHWM:"),
              window.state().entries.size(), window.translator().cache_size());
  std::fflush(stdout);
  _exit(0);
}

// Events for `ms`, as a user's pause.
void rest(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The process's CPU time so far, user and system, in nanoseconds.
std::int64_t cpu_ns() {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const auto ns = [](const timeval& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_usec * 1000; };
  return ns(used.ru_utime) + ns(used.ru_stime);
}

// The window's own event loop for `ms`, as a user's pause; its CPU time over that pause, as a
// share of one core in percent.
double cpu_at_rest(int ms) {
  const std::int64_t wall = now_ns();
  const std::int64_t cpu = cpu_ns();
  QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  return 100.0 * static_cast<double>(cpu_ns() - cpu) / static_cast<double>(now_ns() - wall);
}

// The window as the user starts it (the local dictionary from its index file, the kanji
// loaded), at rest after one search.
int rest_child(int argc, char** argv) {
  QApplication app(argc, argv);
  WindowConfig config;
  config.service_origin = "";
  config.credential_service = CREDENTIAL_SERVICE;
  MainWindow window(config);
  window.show();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((window.local_source()->loading() || window.kanji_source().loading()) &&
         std::chrono::steady_clock::now() < give_up)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const auto d = window.local_source()->dictionary();
  if (!d) return 2;
  window.search_field()->setText("食べる");
  window.run_search();
  if (!wait_idle(window)) return 3;
  rest(1000);
  const long rss = status_kb("VmRSS:"), anon = status_kb("RssAnon:"), pss = pss_kb();
  // Forty-nine more searches of every kind, then the same rest.
  for (const std::string& keyword : bench_keywords(49)) {
    window.search_field()->setText(QString::fromStdString(keyword));
    window.run_search();
    if (!wait_idle(window)) {
      std::fprintf(stderr, "stuck at %s: %s\n", keyword.c_str(), window.status_label()->text().toStdString().c_str());
      return 4;
    }
  }
  rest(1000);
  const long rss50 = status_kb("VmRSS:"), pss50 = pss_kb(), anon50 = status_kb("RssAnon:");
  // Last: the event loop's own exec, which ends the loop for good.
  const double cpu = cpu_at_rest(REST_MS);
  const bool mapped = window.local_source()->dictionary() && window.local_source()->dictionary()->mapped();
  std::printf("rss_kb %ld anon_kb %ld pss_kb %ld mapped %d cpu_pct %.3f rss50_kb %ld pss50_kb %ld anon50_kb %ld\n", rss,
              anon, pss, mapped ? 1 : 0, cpu, rss50, pss50, anon50);
  std::fflush(stdout);
  _exit(0);
}

// A start whose index files are all written: the window left to finish every load.
int prepare_child(int argc, char** argv) {
  QApplication app(argc, argv);
  WindowConfig config;
  config.service_origin = "";
  config.credential_service = CREDENTIAL_SERVICE;
  MainWindow window(config);
  window.show();
  window.search_field()->setText("犬");
  window.run_search();
  if (!wait_idle(window)) return 3;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const auto done = [&] {
    const auto words = window.local_source()->dictionary();
    const auto names = window.name_source()->dictionary();
    return words && words->mapped() && (!names || names->mapped()) && !window.kanji_source().loading();
  };
  while ((!done() || window.name_source()->loading()) && std::chrono::steady_clock::now() < give_up)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf("prepared %d\n", done() ? 1 : 0);
  std::fflush(stdout);
  _exit(0);
}

// A first start: no index file yet. The user types 犬 and presses Return as soon as the
// window shows; the measure ends when its rows are shown.
int first_search_child(int argc, char** argv) {
  QApplication app(argc, argv);
  WindowConfig config;
  config.service_origin = "";
  config.credential_service = CREDENTIAL_SERVICE;
  MainWindow window(config);
  window.show();
  QCoreApplication::processEvents();
  window.search_field()->setText("犬");
  window.run_search();
  if (!wait_idle(window)) return 3;
  const std::int64_t answered = now_ns();
  const bool found = window.result_view()->toPlainText().startsWith(QStringLiteral("犬"));
  std::printf("answered_ns %lld found %d\n", static_cast<long long>(answered), found ? 1 : 0);
  std::fflush(stdout);
  _exit(0);
}

// The least a Qt program with a search field and a text view holds, and how soon it shows.
int minimal_child(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->addWidget(new QLineEdit);
  auto* text = new QTextEdit;
  text->setPlainText("犬 dog");
  column->addWidget(text);
  window.setCentralWidget(central);
  window.resize(900, 700);
  PaintWatch watch(text->viewport());
  window.show();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!watch.painted && std::chrono::steady_clock::now() < give_up)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const std::int64_t shown = now_ns();
  rest(1000);
  std::printf("shown_ns %lld rss_kb %ld anon_kb %ld pss_kb %ld\n", static_cast<long long>(shown), status_kb("VmRSS:"),
              status_kb("RssAnon:"), pss_kb());
  std::fflush(stdout);
  _exit(0);
}

// Busy loops on every core but none of the measured process's, as a loaded machine.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i)
      _threads.emplace_back([this] {
        while (!_stop.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(_spin++);
      });
  }
  ~BusyLoops() {
    _stop = true;
    for (auto& t : _threads) t.join();
  }

 private:
  std::atomic<bool> _stop{false};
  std::atomic<std::uint64_t> _spin{0};
  std::vector<std::thread> _threads;
};

// A home of empty settings and a 100,000-entry cache.
class CacheHome {
 public:
  CacheHome() {
    bench_data::write_file(_home.file(Translator::CACHE_FILE_NAME), bench_data::cache_file(CACHE_ENTRIES));
  }
  const std::string& path() const { return _home.path(); }
  // Back to empty settings: the window writes its settings at start-up.
  void clear_settings() const { std::remove(_home.file(".velmori_uk.json").c_str()); }

 private:
  bench_data::TempHome _home;
};

void BM_StartUp(benchmark::State& state) {
  const CacheHome home;
  double cache = 0;
  for (auto _ : state) {
    home.clear_settings();
    std::int64_t started = 0;
    const Child child = run_child({"--startup-child"}, home.path(), &started);
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
      state.SkipWithError("the start-up child failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(field(child.out, "shown_ns") - started) / 1e9);
    cache = field(child.out, "cache");
  }
  if (cache != CACHE_ENTRIES) state.SkipWithError("the window did not load the whole cache");
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The dictionary service and the keyless engine: ten pages of 20 entries with their
// search pages, translations as "uk:" before each line.
class FakeService {
 public:
  FakeService() {
    for (int p = 1; p <= PAGES; ++p) {
      const int first = (p - 1) * PAGE_ENTRIES;
      _api.push_back(bench_data::api_page(bench_data::entries(first, PAGE_ENTRIES, SENSES)));
      _html.push_back(bench_data::search_page(first, PAGE_ENTRIES, SENSES, EXAMPLES, SEARCH_PAGE_BYTES));
    }
    _server.set_tcp_nodelay(true);
    _server.Get("/api/v1/search/words", [this](const httplib::Request& req, httplib::Response& res) {
      const std::size_t page = std::stoul(req.get_param_value("page"));
      res.set_content(page >= 1 && page <= _api.size() ? _api[page - 1] : bench_data::api_page({}),
                      "application/json; charset=utf-8");
    });
    _server.Get(R"(/search/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::size_t page = req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
      res.set_content(page >= 1 && page <= _html.size() ? _html[page - 1] : "<html></html>",
                      "text/html; charset=utf-8");
    });
    _server.Get("/translate_a/single", [](const httplib::Request& req, httplib::Response& res) {
      std::string answer;
      std::istringstream lines(req.get_param_value("q"));
      std::string line;
      for (bool first = true; std::getline(lines, line); first = false) answer += (first ? "uk:" : "\nuk:") + line;
      // [[[translation, original]], null, "en"]; the braces alone would make a shallower value.
      const nlohmann::json body = nlohmann::json::array(
          {nlohmann::json::array({nlohmann::json::array({answer, req.get_param_value("q")})}), nullptr, "en"});
      res.set_content(body.dump(), "application/json; charset=utf-8");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("the fake service could not bind");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::yield();
  }
  ~FakeService() {
    _server.stop();
    _thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(_port); }

 private:
  std::vector<std::string> _api;
  std::vector<std::string> _html;
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

// Return in the search field to the first paint of the results: 食べる in the local
// dictionary (Debian's EDICT), every English text already in the cache.
void BM_SearchToPaint(benchmark::State& state) {
  if (!std::filesystem::exists(LocalDictionary::EDICT_PATH)) {
    state.SkipWithError("Debian's EDICT is not installed");
    return;
  }
  const FakeService engine;  // fills the cache at the first search
  const bench_data::TempHome home;
  WindowConfig config = window_config(home.path(), engine.origin());
  config.service_origin = "";
  MainWindow window(config);
  window.resize(1000, 780);
  window.show();
  QCoreApplication::processEvents();
  const auto search = [&] {
    window.search_field()->setText("食べる");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window.search_field(), &key);
    // Sleeps until the worker posts: the wait does not take a core from it.
    while (window.state().busy) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The rows are in the view; the first paint of what the user sees.
    window.result_view()->viewport()->repaint();
  };
  search();
  if (window.state().entries.empty()) {
    state.SkipWithError("the first search failed");
    return;
  }
  std::vector<double> each;
  for (auto _ : state) {
    const std::int64_t started = now_ns();
    search();
    const double seconds = static_cast<double>(now_ns() - started) / 1e9;
    state.SetIterationTime(seconds);
    each.push_back(seconds * 1e3);
  }
  if (window.translator().last_engine != "cache")
    state.SkipWithError(("a translation missed the cache: " + window.status_label()->text().toStdString()).c_str());
  std::sort(each.begin(), each.end());
  state.counters["median_ms"] = each[each.size() / 2];
  state.counters["entries"] = static_cast<double>(window.state().entries.size());
}
BENCHMARK(BM_SearchToPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

void BM_Memory(benchmark::State& state) {
  const FakeService service;
  const CacheHome home;
  double rss = 0, hwm = 0, entries = 0;
  for (auto _ : state) {
    std::int64_t started = 0;
    const Child child = run_child({"--memory-child", service.origin()}, home.path(), &started);
    state.SetIterationTime(static_cast<double>(now_ns() - started) / 1e9);
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
      state.SkipWithError("the memory child failed");
      return;
    }
    rss = field(child.out, "rss_kb");
    hwm = field(child.out, "hwm_kb");
    entries = field(child.out, "entries");
  }
  if (entries != PAGES * PAGE_ENTRIES) state.SkipWithError("the search did not bring 200 entries");
  state.counters["rss_mb"] = rss / 1024.0;
  state.counters["peak_mb"] = hwm / 1024.0;
  state.counters["entries"] = entries;
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The window at rest with the local dictionary against a minimal Qt window, both fresh
// processes of this run; the first start, which writes the index files, is not measured.
void BM_WindowAtRest(benchmark::State& state) {
  const bench_data::TempHome home;
  std::int64_t started = 0;
  if (run_child({"--prepare-child"}, home.path(), &started).status != 0) {
    state.SkipWithError("the first start failed");
    return;
  }
  double window = 0, window_anon = 0, window_pss = 0, minimal = 0, minimal_pss = 0, mapped = 0, cpu = 0;
  double window50 = 0, pss50 = 0, anon50 = 0;
  for (auto _ : state) {
    const Child rested = run_child({"--rest-child"}, home.path(), &started);
    const Child least = run_child({"--minimal-child"}, home.path(), &started);
    if (rested.status != 0 || least.status != 0) {
      state.SkipWithError("a child failed");
      return;
    }
    window = field(rested.out, "rss_kb");
    window_anon = field(rested.out, "anon_kb");
    window_pss = field(rested.out, "pss_kb");
    mapped = field(rested.out, "mapped");
    cpu = field(rested.out, "cpu_pct");
    window50 = field(rested.out, "rss50_kb");
    pss50 = field(rested.out, "pss50_kb");
    anon50 = field(rested.out, "anon50_kb");
    minimal = field(least.out, "rss_kb");
    minimal_pss = field(least.out, "pss_kb");
    state.SetIterationTime(1);
  }
  if (mapped != 1) state.SkipWithError("the dictionary was not read from its index file");
  state.counters["window_mb"] = window / 1024.0;
  state.counters["window_anon_mb"] = window_anon / 1024.0;
  state.counters["window_pss_mb"] = window_pss / 1024.0;
  state.counters["minimal_mb"] = minimal / 1024.0;
  state.counters["minimal_pss_mb"] = minimal_pss / 1024.0;
  state.counters["ratio"] = window / minimal;
  state.counters["pss_ratio"] = window_pss / minimal_pss;
  state.counters["window50_mb"] = window50 / 1024.0;
  state.counters["pss50_mb"] = pss50 / 1024.0;
  state.counters["grown50_mb"] = (window50 - window) / 1024.0;
  state.counters["anon50_mb"] = anon50 / 1024.0;
  state.counters["cpu_rest_pct"] = cpu;
}
BENCHMARK(BM_WindowAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// From exec to the first search's rows, with no index file: a first start, the index built
// while the user waits; on an idle machine and with two busy loops.
void BM_FirstStartFirstSearch(benchmark::State& state) {
  const BusyLoops busy(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const bench_data::TempHome home;
    std::int64_t started = 0;
    const Child child = run_child({"--first-search-child"}, home.path(), &started);
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0 || field(child.out, "found") != 1) {
      state.SkipWithError("the first search failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(field(child.out, "answered_ns") - started) / 1e9);
  }
}
BENCHMARK(BM_FirstStartFirstSearch)->ArgName("busy")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same with every index file written: a later start.
void BM_LaterStartFirstSearch(benchmark::State& state) {
  const bench_data::TempHome home;
  std::int64_t started = 0;
  const Child prepared = run_child({"--prepare-child"}, home.path(), &started);
  if (prepared.status != 0 || field(prepared.out, "prepared") != 1) {
    state.SkipWithError("the first start failed");
    return;
  }
  for (auto _ : state) {
    const Child child = run_child({"--first-search-child"}, home.path(), &started);
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0 || field(child.out, "found") != 1) {
      state.SkipWithError("the search failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(field(child.out, "answered_ns") - started) / 1e9);
  }
}
BENCHMARK(BM_LaterStartFirstSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The minimal window's exec to its first paint, idle and with two busy loops: the baseline
// of the starts above.
void BM_MinimalShown(benchmark::State& state) {
  const BusyLoops busy(static_cast<int>(state.range(0)));
  const bench_data::TempHome home;
  for (auto _ : state) {
    std::int64_t started = 0;
    const Child child = run_child({"--minimal-child"}, home.path(), &started);
    if (child.status != 0) {
      state.SkipWithError("the minimal window failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(field(child.out, "shown_ns") - started) / 1e9);
  }
}
BENCHMARK(BM_MinimalShown)->ArgName("busy")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Return in a minimal window's line edit to the repaint of its text view holding twenty
// rows: the baseline of BM_SearchToPaint.
void BM_MinimalSearchToPaint(benchmark::State& state) {
  QMainWindow window;
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  auto* field_edit = new QLineEdit;
  column->addWidget(field_edit);
  auto* text = new QTextEdit;
  text->setReadOnly(true);
  column->addWidget(text);
  window.setCentralWidget(central);
  window.resize(1000, 780);
  int round = 0;
  QObject::connect(field_edit, &QLineEdit::returnPressed, text, [&] {
    QString rows;
    for (int i = 0; i < PAGE_ENTRIES; ++i)
      rows += QStringLiteral("<p><b>食べる【たべる】</b> %1. to eat; їсти</p>").arg(i + round);
    ++round;
    text->setHtml(rows);
  });
  window.show();
  QCoreApplication::processEvents();
  std::vector<double> each;
  for (auto _ : state) {
    const std::int64_t started = now_ns();
    field_edit->setText("食べる");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field_edit, &key);
    text->viewport()->repaint();
    const double seconds = static_cast<double>(now_ns() - started) / 1e9;
    state.SetIterationTime(seconds);
    each.push_back(seconds * 1e3);
  }
  std::sort(each.begin(), each.end());
  state.counters["median_ms"] = each[each.size() / 2];
}
BENCHMARK(BM_MinimalSearchToPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return startup_child(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--memory-child") == 0) return memory_child(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--rest-child") == 0) return rest_child(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--minimal-child") == 0) return minimal_child(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--first-search-child") == 0) return first_search_child(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--prepare-child") == 0) return prepare_child(argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "harness.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace kv_fuzz {

namespace {

bool started = false;
std::filesystem::path base;     // the folder the process started in
std::filesystem::path scratch;  // the current target's folder

void remove_scratch() {
  std::error_code ec;
  std::filesystem::current_path(base, ec);
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kv-fuzz-", 0) == 0 &&
        name.size() > 8 && name.find("." + std::to_string(::getpid())) != std::string::npos) {
      std::filesystem::remove_all(entry.path(), ec);
    }
  }
}

// The processor time of the whole process, in milliseconds: the watch
// counts the work a command does, not the time a busy machine keeps it
// waiting (worker threads of a command count too).
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The watch over the line run_line is running: a thread of its own that
// looks at the line every 20 ms and sends the ctrl-C, or reports the hang,
// when the line has used its processor time.  Made once and never freed
// (the thread waits on it until the process ends).
struct Watchdog {
  std::mutex mutex;
  std::condition_variable changed;
  bool busy = false;             // a line is running
  std::uint64_t generation = 0;  // lines begun
  double began = 0;              // cpu_ms() when it began
  Watch watch;
  std::string line;
  pthread_t runner{};  // the thread running the lines
};
Watchdog* dog = nullptr;

void watch_lines() {
  const auto tick = std::chrono::milliseconds(20);
  std::unique_lock<std::mutex> lock(dog->mutex);
  for (;;) {
    dog->changed.wait(lock, [] { return dog->busy; });
    const std::uint64_t generation = dog->generation;
    const auto over = [generation] { return !dog->busy || dog->generation != generation; };
    double sent = -1;  // cpu_ms() when the ctrl-C went
    while (!dog->changed.wait_for(lock, tick, over)) {
      const double now = cpu_ms();
      if (sent < 0 && now - dog->began >= dog->watch.interrupt_ms) {
        // What ctrl-C does: the signal, to the thread running the command.
        pthread_kill(dog->runner, SIGINT);
        sent = now;
      } else if (sent >= 0 && now - sent >= dog->watch.stop_ms) {
        std::fprintf(stderr,
                     "==kv_fuzz== hang: the command has not ended %d ms after ctrl-C (sent %d ms after it began; "
                     "processor time):\n==kv_fuzz==   %s\n",
                     dog->watch.stop_ms, dog->watch.interrupt_ms, dog->line.c_str());
        std::fflush(stderr);
        // Aborted in the thread running the command, so that the report
        // shows where it is looping.
        pthread_kill(dog->runner, SIGABRT);
        dog->changed.wait(lock, over);
      }
    }
  }
}

}  // namespace

void setup(std::string_view target) {
  if (!started) {
    const char* where = std::getenv("KV_FUZZ_SCRATCH");
    base = where != nullptr && *where != '\0' ? std::filesystem::path(where)
                                              : std::filesystem::current_path();
    std::filesystem::create_directories(base);
    base = std::filesystem::canonical(base);
  }
  scratch = base / ("kv-fuzz-" + std::string(target) + "." + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  if (started) return;
  started = true;
  // The interpreter looks for its initialisation file in HOME too.
  ::setenv("HOME", scratch.c_str(), 1);
  char name[] = "kindrova";
  char* argv[] = {name, nullptr};
  session::startup(1, argv);
  // Everything the program prints goes nowhere: the fuzzer looks for
  // faults, not texts, and the replay test keeps its own output readable.
  // KV_FUZZ_VERBOSE set keeps it on the screen, to see what a target does
  // with an input.
  const char* verbose = std::getenv("KV_FUZZ_VERBOSE");
  if (verbose != nullptr && *verbose != '\0') {
    // The screen stays.
  } else if (FILE* sink = std::fopen("/dev/null", "w")) units::attach(units::screen, sink, "/dev/null", true);
  interpreter::prompt = 0;
  session::data_reset();
  std::atexit(remove_scratch);
}

void put_file(const std::string& name, std::string_view bytes) {
  std::ofstream out(scratch / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void command(std::string_view line) {
  using namespace interpreter;
  text::assign(iobuff::lin, line);
  linlen = static_cast<std::int32_t>(line.size());
  numcmd = 0;
  more = 0;
  scanner::args(line, narg, words);
  key1 = text::pad(words[1], 3);
  key2 = text::pad(words[2], 3);
  finished = false;
  if (dispatch::run_command() == dispatch::ended) session::end_of_command();
  // Commands that queue others (`rea pli` queues the reading of the fileset)
  // run them now, as the command loop would.
  int guard = 0;
  while (iobuff::ilevel == 0 && !finished && ++guard < 1000) session::one_pass();
  finished = false;
  iobuff::ilevel = std::max(iobuff::ilevel, 1);
}

long run_line(std::string_view line, const Watch& watch) {
  using namespace interpreter;
  if (dog == nullptr) {
    dog = new Watchdog;
    dog->runner = pthread_self();
    std::thread(watch_lines).detach();
  }
  const double began = cpu_ms();
  {
    const std::lock_guard<std::mutex> lock(dog->mutex);
    dog->busy = true;
    ++dog->generation;
    dog->began = began;
    dog->watch = watch;
    dog->line.assign(line);
  }
  dog->changed.notify_all();
  // The line as pending text: the passes of the command loop take its
  // commands one by one, as they take those of a typed line.
  interrupt::irupt = 0;
  text::assign(iobuff::commands, line);
  session::begin_expansion();
  finished = false;
  int guard = 0;
  while (iobuff::ilevel == 0 && !finished && ++guard < 1000) session::one_pass();
  {
    const std::lock_guard<std::mutex> lock(dog->mutex);
    dog->busy = false;
  }
  dog->changed.notify_all();
  // (A ctrl-C that came as the line ended is not left for the next one.)
  interrupt::irupt = 0;
  finished = false;
  iobuff::ilevel = std::max(iobuff::ilevel, 1);
  return static_cast<long>(cpu_ms() - began);
}

void declare_loci(std::string_view text) {
  const auto word_ok = [](std::string_view w) {
    if (w.empty() || w.size() > 40) return false;
    for (const char ch : w) {
      const bool ok = std::isalnum(static_cast<unsigned char>(ch)) != 0 ||
                      std::string_view("_.:/[]-+").find(ch) != std::string_view::npos;
      if (!ok) return false;
    }
    return true;
  };
  // A name is declared once: the program stops, as it should, when a name
  // has been declared so often that no renamed form of it is left, which
  // says nothing about the readers.
  std::set<std::string, std::less<>> names;
  int lines = 0;
  while (!text.empty() && lines < 64) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view row = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lines;
    std::vector<std::string_view> w;
    while (!row.empty() && w.size() < 8) {
      const std::size_t b = row.find_first_not_of(" \t\r");
      if (b == std::string_view::npos) break;
      row.remove_prefix(b);
      const std::size_t e = std::min(row.find_first_of(" \t\r"), row.size());
      w.push_back(row.substr(0, e));
      row.remove_prefix(e);
    }
    if (w.size() < 2) continue;
    bool ok = true;
    for (const std::string_view x : w) ok = ok && word_ok(x);
    if (!ok) continue;
    if (w[0] == "dec") {
      // A count of at most three digits: a declaration of millions of loci
      // would only measure the machine.
      const std::string_view n = w[1];
      std::size_t digits = 0;
      while (digits < n.size() && std::isdigit(static_cast<unsigned char>(n[digits])) != 0) ++digits;
      if (digits == 0 || digits > 3) continue;
      command("dec loc " + std::string(n));
      continue;
    }
    if (!names.insert(std::string(w[0])).second) continue;
    std::string line = "set loc";
    for (const std::string_view x : w) line += " " + std::string(x);
    command(line);
  }
}

void reset() {
  command("cle");
  clear_files();
}

void clear_files() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

void reset_scheme() {
  scheme_lang::cleanup_mem();
  scheme_lang::setup_mem(100);
  scheme_lang::init_globals();
}

std::vector<std::string_view> pieces(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::string_view> out;
  const std::string_view all = as_text(data, size);
  std::size_t at = 0;
  for (std::size_t k = 0; k + 1 < count; ++k) {
    std::size_t n = 0;
    if (at + 2 <= size) {
      n = static_cast<std::size_t>(data[at]) | (static_cast<std::size_t>(data[at + 1]) << 8);
      at += 2;
    } else {
      at = size;
    }
    n = std::min(n, size - at);
    out.push_back(all.substr(at, n));
    at += n;
  }
  out.push_back(all.substr(std::min(at, size)));
  return out;
}

}  // namespace kv_fuzz

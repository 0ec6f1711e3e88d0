#include "driver.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "mutate.hpp"

// The death callback exists only where a sanitizer's runtime is linked.
#if (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)) && \
    __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define VELK_FUZZ_HAS_SANITIZER_CALLBACK 1
#endif

namespace velk::fuzz {
namespace {

// What the crash report needs, set before every input. Plain globals: the
// sanitizer's death callback and the signal handlers read them.
const std::string* g_input = nullptr;
const char* g_target = "";
std::uint64_t g_seed = 0;
long long g_iteration = -1;
const char* g_replayed = nullptr;

// Writes without allocating: the report runs inside a dying process.
void say(const char* text) { (void)!::write(2, text, std::char_traits<char>::length(text)); }

void say_number(unsigned long long n) {
  char digits[24];
  int i = 23;
  digits[i] = '\0';
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  say(digits + i);
}

// The input as printable text, bytes outside ASCII and quotes as \xNN; long
// inputs are cut after 2000 bytes (the file holds all of it).
void say_input(const std::string& input) {
  static const char kHex[] = "0123456789abcdef";
  char out[4];
  const std::size_t shown = input.size() < 2000 ? input.size() : 2000;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out[0] = static_cast<char>(b);
      out[1] = '\0';
    } else {
      say("\\x");
      out[0] = kHex[b >> 4];
      out[1] = kHex[b & 15];
      out[2] = '\0';
    }
    say(out);
  }
  if (shown < input.size()) say("...");
}

void report() {
  if (g_input == nullptr) return;
  const std::string* input = g_input;
  g_input = nullptr;
  say("\nvelk-fuzz: the target ");
  say(g_target);
  if (g_replayed != nullptr) {
    say(" failed on the file ");
    say(g_replayed);
  } else {
    say(" failed with --seed ");
    say_number(g_seed);
    say(" at iteration ");
    say_number(static_cast<unsigned long long>(g_iteration));
  }
  say(" (");
  say_number(input->size());
  say(" bytes)\nvelk-fuzz: input: ");
  say_input(*input);
  say("\n");
  if (g_replayed == nullptr) {
    // The whole input, for a regression case under testdata/fuzz/<target>/.
    char name[128] = "fuzz-failure-";
    std::size_t n = std::char_traits<char>::length(name);
    for (const char* t = g_target; *t != '\0' && n < 100; ++t) name[n++] = *t;
    name[n++] = '.';
    name[n++] = 'b';
    name[n++] = 'i';
    name[n++] = 'n';
    name[n] = '\0';
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, input->data(), input->size());
      ::close(fd);
      say("velk-fuzz: the input is saved as ");
      say(name);
      say("\n");
    }
  }
}

void on_signal(int sig) {
  if (sig == SIGALRM) say("\nvelk-fuzz: one input ran longer than the time limit (a hang)");
  report();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Every input must be read within this time; more is a hang.
constexpr int kInputSeconds = 20;

void arm_timer(int seconds) {
  itimerval t{};
  t.it_value.tv_sec = seconds;
  ::setitimer(ITIMER_REAL, &t, nullptr);
}

[[noreturn]] void fail(const std::string& what) {
  std::cerr << "\nvelk-fuzz: " << what << "\n";
  report();
  std::_Exit(1);
}

// Reads one input with the report armed; false when it broke a promise.
void read_one(const Target& target, const std::string& input) {
  g_input = &input;
  arm_timer(kInputSeconds);
  std::optional<std::string> broken;
  try {
    broken = target.read(input);
  } catch (const std::exception& e) {
    fail(std::string("an exception left the reader: ") + e.what());
  } catch (...) {
    fail("an exception left the reader");
  }
  arm_timer(0);
  if (broken) fail("the reader broke a promise: " + *broken);
  g_input = nullptr;
}

struct Options {
  long long iterations = 2000;
  std::optional<double> seconds;
  std::uint64_t seed = 1;
  std::vector<std::string> targets;
  std::optional<std::string> replay;
  std::optional<std::string> seeds;
  bool list = false;
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << why
            << "\nusage: velk-fuzz [--iterations N] [--seconds S] [--seed X] [--target NAME]... "
               "[--replay PATH] [--write-seeds FOLDER] [--list]\n";
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(std::string(a) + " needs a value.");
      return argv[++i];
    };
    try {
      if (a == "--iterations") {
        o.iterations = std::stoll(value());
      } else if (a == "--seconds") {
        o.seconds = std::stod(value());
      } else if (a == "--seed") {
        o.seed = std::stoull(value(), nullptr, 0);
      } else if (a == "--target") {
        o.targets.push_back(value());
      } else if (a == "--replay") {
        o.replay = value();
      } else if (a == "--write-seeds") {
        o.seeds = value();
      } else if (a == "--list") {
        o.list = true;
      } else {
        usage("Unknown option " + std::string(a) + ".");
      }
    } catch (const std::logic_error&) {
      usage("The value of " + std::string(a) + " is not a number.");
    }
  }
  return o;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) usage("The file " + path.string() + " cannot be read.");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replays every file of PATH/<target>/ (or PATH itself when it is a file).
int replay(const std::filesystem::path& path, const std::vector<const Target*>& targets) {
  std::size_t count = 0;
  for (const Target* t : targets) {
    g_target = t->name.c_str();
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_regular_file(path)) {
      files.push_back(path);
    } else if (std::filesystem::is_directory(path / t->name)) {
      for (const auto& e : std::filesystem::directory_iterator(path / t->name)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const std::string input = read_file(f);
      const std::string name = f.string();
      g_replayed = name.c_str();
      read_one(*t, input);
      ++count;
    }
  }
  g_replayed = nullptr;
  std::cout << "velk-fuzz: replayed " << count << " inputs without a fault\n";
  return 0;
}

// FNV-1a: the same on every machine, unlike std::hash.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ULL;
  }
  return h;
}

}  // namespace

bool is_sentence(std::string_view text) { return !text.empty() && text.back() == '.'; }

int run(int argc, char** argv, std::vector<Target> all) {
  const Options o = parse(argc, argv);
#ifdef VELK_FUZZ_HAS_SANITIZER_CALLBACK
  __sanitizer_set_death_callback(report);
#endif
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) ::signal(sig, on_signal);

  std::vector<const Target*> targets;
  for (const Target& t : all) {
    if (o.targets.empty() ||
        std::find(o.targets.begin(), o.targets.end(), t.name) != o.targets.end()) {
      targets.push_back(&t);
    }
  }
  if (targets.empty()) usage("No target has that name.");
  if (o.list) {
    for (const Target* t : targets) std::cout << t->name << " (" << t->seeds.size() << " seeds)\n";
    return 0;
  }
  if (o.replay) return replay(*o.replay, targets);
  if (o.seeds) {
    for (const Target* t : targets) {
      const auto folder = std::filesystem::path(*o.seeds) / t->name;
      std::filesystem::create_directories(folder);
      for (std::size_t i = 0; i < t->seeds.size(); ++i) {
        std::ofstream(folder / ("seed-" + std::to_string(i)), std::ios::binary) << t->seeds[i];
      }
    }
    return 0;
  }

  std::cout << "velk-fuzz: --seed " << o.seed << std::endl;
  for (const Target* t : targets) {
    g_target = t->name.c_str();
    // The seeds themselves must read without a fault first.
    for (const std::string& s : t->seeds) read_one(*t, s);
    // One generator per target, so --target does not change its inputs.
    Rng rng(o.seed ^ name_hash(t->name));
    g_seed = o.seed;
    const auto start = std::chrono::steady_clock::now();
    long long i = 0;
    for (; i < o.iterations; ++i) {
      if (o.seconds &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
              *o.seconds) {
        break;
      }
      g_iteration = i;
      const std::string input = mutate(t->seeds[rng.below(t->seeds.size())], t->seeds, rng);
      read_one(*t, input);
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "velk-fuzz: " << t->name << ": " << i << " inputs in " << took << " s, no fault"
              << std::endl;
  }
  return 0;
}

}  // namespace velk::fuzz

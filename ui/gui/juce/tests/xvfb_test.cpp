// The demo program under a virtual X server, driven by xdotool: typing into
// its text field and picking a menu item that dispatches an action, checked
// through the state file the demo writes, with a screenshot of the window.
// Skips, saying why, only where Xvfb or the tools are missing or Xvfb cannot
// start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool on_path(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// A child process, stopped and reaped when dropped.
class Child {
 public:
  Child(std::vector<std::string> argv, std::vector<std::string> extra_env) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env_strings = std::move(extra_env);
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), env.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

template <class P>
bool wait_for(P done, std::chrono::milliseconds limit = 8000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

TEST(Xvfb, TypingIntoTheDemoFieldAndAMenuItemThatDispatchesAnAction) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "xprop"}) {
    if (!on_path(tool))
      GTEST_SKIP() << tool << " is not installed; scripts/install-deps installs it.";
  }
  int display = -1;
  for (int n = 90 + getpid() % 100; n < 400; ++n) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
      display = n;
      break;
    }
  }
  ASSERT_GE(display, 0) << "no free X display number";
  const std::string name = ":" + std::to_string(display);
  // -noreset: the atoms made below must outlive the clients that make them.
  Child xvfb({"Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {});
  if (!xvfb.started() ||
      !wait_for([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); }, 5000ms)) {
    GTEST_SKIP() << "Xvfb could not start a server on display " << name << ".";
  }
  const std::string env = "DISPLAY=" + name + " ";
  // JUCE looks up the window manager's atoms without creating them; with no
  // window manager on this server, create them as one would.
  for (const char* atom : {"WM_PROTOCOLS",
                           "WM_TAKE_FOCUS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_PING",
                           "WM_CHANGE_STATE",
                           "WM_STATE",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_MOTIF_WM_HINTS",
                           "_NET_WM_ALLOWED_ACTIONS",
                           "_NET_WM_ACTION_MOVE",
                           "_NET_WM_ACTION_RESIZE",
                           "_NET_WM_ACTION_FULLSCREEN",
                           "_NET_WM_ACTION_MINIMIZE",
                           "_NET_WM_ACTION_CLOSE",
                           "_NET_WM_WINDOW_TYPE_COMBO",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "KWM_WIN_DECORATION",
                           "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                           "_WIN_HINTS"}) {
    const std::string a(atom);
    ASSERT_EQ(std::system((env + "timeout 5 xprop -root -f " + a + " 8s -set " + a + " x && " +
                           env + "timeout 5 xprop -root -remove " + a)
                              .c_str()),
              0);
  }
  const fs::path dir = fs::temp_directory_path() / ("velk-gui-xvfb-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path state = dir / "state.txt";
  Child demo({VELK_GUI_DEMO}, {"DISPLAY=" + name, "VELK_GUI_DEMO_STATE=" + state.string()});
  ASSERT_TRUE(demo.started());
  const std::string id =
      capture(env + "timeout 15 xdotool search --sync --onlyvisible --name 'velk gui demo'");
  ASSERT_FALSE(id.empty()) << "the demo window did not appear";
  const std::string window = id.substr(0, id.find('\n'));
  ASSERT_TRUE(wait_for([&] { return fs::exists(state); }));

  // Click into the field (the menu bar is 24 px, then the padding, the
  // label and the gap: the field's middle is near y 89), then type.
  std::system((env + "timeout 5 xdotool mousemove --window " + window + " 120 89 click 1").c_str());
  std::system((env + "timeout 10 xdotool type --delay 40 hello").c_str());
  EXPECT_TRUE(wait_for([&] { return read_file(state).find("text=hello\n") != std::string::npos; }))
      << read_file(state);

  // Open "Edit" in the in-window menu bar and pick its first item.
  std::system((env + "timeout 5 xdotool mousemove --window " + window + " 18 12 click 1").c_str());
  std::this_thread::sleep_for(500ms);
  std::system((env + "timeout 5 xdotool mousemove --window " + window + " 50 38 click 1").c_str());
  EXPECT_TRUE(wait_for([&] { return read_file(state) == "text=HELLO\naction=demo::Uppercase\n"; }))
      << read_file(state);

  std::this_thread::sleep_for(200ms);  // a frame for the screenshot
  const char* binary_dir = std::getenv("VELK_BINARY_DIR");
  const fs::path shots = binary_dir ? fs::path(binary_dir) / "ui-snapshots" : dir;
  fs::create_directories(shots);
  const fs::path shot = shots / "xvfb-demo.png";
  std::system((env + "timeout 10 import -window " + window + " " + shot.string()).c_str());
  EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 0);
  EXPECT_TRUE(demo.running());
  fs::remove_all(dir);
}

}  // namespace

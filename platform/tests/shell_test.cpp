#include "velk/platform/shell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "helpers/files.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/zombies.hpp"

namespace velk::platform::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Pair;

bool process_alive_or_zombie(pid_t pid) { return testing::proc_state(pid) != 0; }

// Fake login shells: small scripts that get "-ilc" and the script as $1 and
// $2, as a real shell would.
class FakeShells : public ::testing::Test {
 protected:
  // Writes an executable script named `name` and gives its path.
  std::string shell(const std::string& name, const std::string& body) {
    const std::string path = dir_ / name;
    testing::put(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // A shell that prints `banner` and then answers with exactly `vars` set.
  std::string answering(const std::string& name, const std::string& vars,
                        const std::string& banner = "") {
    return shell(name, "echo '" + banner + "'\n" + counting(name) + "exec /usr/bin/env -i " + vars +
                           " /bin/sh -c \"$2\"\n");
  }
  std::string counting(const std::string& name) {
    return "echo x >> '" + (dir_ / name) + ".runs'\n";
  }
  int runs(const std::string& name) {
    const std::string text = testing::slurp(dir_ / name + ".runs");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  pid_t pid_in(const std::string& file) { return std::atoi(testing::slurp(dir_ / file).c_str()); }

  testing::TempDir dir_;
};

TEST_F(FakeShells, OnlyTextBetweenTheMarkersCounts) {
  const std::string path =
      answering("banner-shell",
                "PATH=/opt/tools/bin/:/usr/bin JAVA_HOME=\"$(printf '/opt/java\\nline two')\"",
                "Welcome to the fake shell. Last login: today");
  const auto answer = run(path, 10s);
  ASSERT_TRUE(answer) << static_cast<int>(answer.error());
  EXPECT_THAT(*answer, ElementsAre(Pair("JAVA_HOME", "/opt/java\nline two"),
                                   Pair("PATH", "/opt/tools/bin/:/usr/bin")));
}

TEST_F(FakeShells, AShellThatFailsGivesTheStatusKind) {
  const auto answer = run(shell("failing", "echo partial\nexit 1\n"), 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), CaptureFailure::Status);
}

TEST_F(FakeShells, AMissingShellGivesTheStartKind) {
  const auto answer = run(dir_ / "no-such-shell", 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), CaptureFailure::Start);
}

TEST_F(FakeShells, AHangingShellIsKilledWithItsProcessGroup) {
  const std::string path =
      shell("hanging", "sleep 30 &\necho $! > '" + (dir_ / "bg.pid") + "'\necho $$ > '" +
                           (dir_ / "shell.pid") + "'\nexec sleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  const auto answer = run(path, 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), CaptureFailure::TimedOut);
  EXPECT_LT(took, 10s);
  EXPECT_FALSE(process_alive_or_zombie(pid_in("shell.pid")));
  // The background process shared the shell's session and group: killed
  // too (its new parent reaps it).
  EXPECT_TRUE(testing::wait_for_state(
      pid_in("bg.pid"), [](char s) { return s == 0 || s == 'Z'; }, 10s));
}

TEST_F(FakeShells, GarbageOutputGivesWhatIsWellMarked) {
  const std::string path =
      shell("garbage",
            "printf '\\377\\376 noise __VELK_ENV_PATH_START__ /never/ended\\n'\n"
            "printf '__VELK_ENV_DISPLAY_START__\\n:\\377\\n__VELK_ENV_DISPLAY_END__\\n'\n"
            "printf '__VELK_ENV_LANG_START__\\n\\n__VELK_ENV_LANG_END__\\n'\n"
            "printf '__VELK_ENV_GLAB_CONFIG_DIR_END__\\n'\n");
  const auto answer = run(path, 10s);
  ASSERT_TRUE(answer);
  EXPECT_THAT(*answer, ElementsAre(Pair("DISPLAY", ":\xEF\xBF\xBD")));
}

TEST_F(FakeShells, ABackgroundProcessHoldingTheOutputDoesNotHoldTheCapture) {
  const std::string path =
      shell("spawner", "sleep 30 &\necho $! > '" + (dir_ / "bg.pid") +
                           "'\nexec /usr/bin/env -i PATH=/usr/bin:/bin /bin/sh -c \"$2\"\n");
  const auto answer = run(path, 10s);
  ASSERT_TRUE(answer) << static_cast<int>(answer.error());
  EXPECT_THAT(*answer, ElementsAre(Pair("PATH", "/usr/bin:/bin")));
  ::kill(pid_in("bg.pid"), SIGKILL);
}

TEST_F(FakeShells, OutputOverOneMebibyteFailsAndKillsTheShell) {
  const std::string path = shell("flood", "echo $$ > '" + (dir_ / "shell.pid") +
                                              "'\nhead -c 2000000 /dev/zero\nexec sleep 30\n");
  const auto answer = run(path, 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), CaptureFailure::Read);
  EXPECT_FALSE(process_alive_or_zombie(pid_in("shell.pid")));
}

TEST_F(FakeShells, AHangingCandidateIsRetriedOnceThenTheNextIsTried) {
  LoginSearch search;
  // Long enough for a good shell to answer on a loaded machine, short
  // enough to keep the test quick.
  search.first_timeout = 700ms;
  search.retry_timeout = 900ms;
  search.candidates = {shell("hang-a", counting("hang-a") + "exec sleep 30\n"),
                       shell("hang-b", counting("hang-b") + "exec sleep 30\n"),
                       answering("good", "PATH=/usr/bin:/good LANG=C.UTF-8"),
                       answering("later", "PATH=/usr/bin:/later")};
  const auto found = read_login_environment(search);
  EXPECT_THAT(found, ElementsAre(Pair("LANG", "C.UTF-8"), Pair("PATH", "/usr/bin:/good")));
  EXPECT_EQ(runs("hang-a"), 2);
  EXPECT_EQ(runs("hang-b"), 1);
  EXPECT_EQ(runs("good"), 1);
  EXPECT_EQ(runs("later"), 0);  // PATH was found: no further candidates
}

TEST_F(FakeShells, LaterCandidatesAddToEarlierOnesUntilPathIsFound) {
  LoginSearch search;
  search.candidates = {answering("first", "LANG=first JAVA_HOME=/j"),
                       answering("second", "LANG=second PATH=/usr/bin:/p")};
  EXPECT_THAT(
      read_login_environment(search),
      ElementsAre(Pair("JAVA_HOME", "/j"), Pair("LANG", "second"), Pair("PATH", "/usr/bin:/p")));
}

TEST_F(FakeShells, WithoutAShellPathTheFallbackIsAsked) {
  LoginSearch search;
  search.candidates = {answering("no-path", "LANG=C")};
  process::Command fallback(shell("manager", "printf 'A=1\\nPATH= /from/manager \\nB=2\\n'\n"));
  search.fallback = std::move(fallback);
  EXPECT_THAT(read_login_environment(search),
              ElementsAre(Pair("LANG", "C"), Pair("PATH", "/from/manager")));

  search.fallback = process::Command(shell("empty-manager", "printf 'PATH=  \\n'\n"));
  EXPECT_THAT(read_login_environment(search), ElementsAre(Pair("LANG", "C")));
}

TEST(LoginScript, ClearsTheDebugTrapOnlyForShellsThatHaveIt) {
  struct Case {
    const char* shell;
    bool trap;
  };
  const Case cases[] = {{"/bin/bash", true},  {"/usr/local/bin/ZSH", true}, {"sh", true},
                        {"/opt/ksh93", true}, {"/usr/bin/fish", false},     {"/bin/dash", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    const std::string script = login_script(c.shell);
    EXPECT_EQ(script.starts_with("(trap - DEBUG) 2>/dev/null && trap - DEBUG; printf"), c.trap);
    EXPECT_TRUE(script.ends_with(
        "printf '%s\\n' '__VELK_ENV_GLAB_CONFIG_DIR_START__'; printenv GLAB_CONFIG_DIR || true; "
        "printf '%s\\n' '__VELK_ENV_GLAB_CONFIG_DIR_END__'"));
  }
}

TEST(ParseAnswer, RemovesOneLineEndAtEachSide) {
  const std::string out =
      "__VELK_ENV_PATH_START__\r\n/a\n\n__VELK_ENV_PATH_END__\n"
      "__VELK_ENV_LANG_START__\n\nx\r\n__VELK_ENV_LANG_END__\n"
      "__VELK_ENV_DISPLAY_END__ __VELK_ENV_DISPLAY_START__\n:0\n";
  EXPECT_THAT(parse_answer(out), ElementsAre(Pair("LANG", "\nx"), Pair("PATH", "/a\n")));
}

TEST(DefaultLoginSearch, TriesEachShellOnce) {
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const std::string own = account->pw_shell;
  const char* old = std::getenv("SHELL");
  const std::string saved = old ? old : "";
  ::setenv("SHELL", (" " + own + "\t").c_str(), 1);
  const auto search = default_login_search();
  if (old) {
    ::setenv("SHELL", saved.c_str(), 1);
  } else {
    ::unsetenv("SHELL");
  }
  std::vector<std::string> expected = {own};
  if (own != "/bin/bash") expected.push_back("/bin/bash");
  EXPECT_EQ(search.candidates, expected);
  ASSERT_TRUE(search.fallback);
  EXPECT_EQ(search.fallback->program(), "/usr/bin/systemctl");
}

TEST(MergeEnvironment, CombinesPathsAndRespectsTheApplicationsChoices) {
  struct Case {
    const char* name;
    Variables app;
    Variables login;
    Environment expected;
  };
  const Case cases[] = {
      {"paths merge, login first, slashes and repeats dropped",
       {{"PATH", "/usr/bin:/bin"}},
       {{"PATH", "/opt/tools/bin/:/usr/bin"}},
       {{"PATH", "/opt/tools/bin:/usr/bin:/bin"}}},
      {"a lone slash stays, two slashes and blanks go",
       {{"PATH", " /  :  ://:/x//"}},
       {},
       {{"PATH", "/:/x"}}},
      {"no path anywhere stays without one", {{"A", "1"}}, {}, {{"A", "1"}}},
      {"nothing left keeps the application's path", {{"PATH", " : "}}, {}, {{"PATH", " : "}}},
      {"the application's locale keeps all three away",
       {{"LANG", "de_DE.UTF-8"}},
       {{"LC_ALL", "C"}, {"LC_CTYPE", "C"}, {"LANG", "en_US.UTF-8"}},
       {{"LANG", "de_DE.UTF-8"}}},
      {"without an application locale the login's is taken",
       {{"LANG", "  "}},
       {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}},
       {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}},
      {"one android variable keeps both away",
       {{"ANDROID_SDK_ROOT", "/sdk"}},
       {{"ANDROID_HOME", "/home-sdk"}},
       {{"ANDROID_SDK_ROOT", "/sdk"}}},
      {"session variables of the login shell always win",
       {{"XDG_SESSION_TYPE", "x11"}, {"DBUS_SESSION_BUS_ADDRESS", "app"}},
       {{"XDG_SESSION_TYPE", "wayland"}, {"DBUS_SESSION_BUS_ADDRESS", "login"}},
       {{"DBUS_SESSION_BUS_ADDRESS", "login"}, {"XDG_SESSION_TYPE", "wayland"}}},
      {"other variables only fill gaps",
       {{"JAVA_HOME", "/app/java"}, {"PNPM_HOME", ""}},
       {{"JAVA_HOME", "/login/java"}, {"PNPM_HOME", "/pnpm"}, {"GH_CONFIG_DIR", "/gh"}},
       {{"GH_CONFIG_DIR", "/gh"}, {"JAVA_HOME", "/app/java"}, {"PNPM_HOME", "/pnpm"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_environment(c.app, c.login), c.expected);
  }
}

}  // namespace
}  // namespace velk::platform::shell

#include "helpers/keyring.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "helpers/files.hpp"

namespace velk::platform::testing {

namespace {

using namespace std::chrono_literals;

// The alias "default" names a collection once the keyring daemon has
// registered on the bus and opened the login keyring.
bool default_collection_ready(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
      "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
  if (error) {
    g_error_free(error);
    return false;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  const bool ready = path && std::string(path) != "/";
  g_variant_unref(reply);
  return ready;
}

// Reads the bus address that dbus-daemon prints on its first line.
std::string read_address(int fd) {
  std::string line;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  const auto end = line.find('\n');
  return end == std::string::npos ? std::string() : line.substr(0, end);
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
  start();
  if (skip_reason_) stop();
}

PrivateKeyring::~PrivateKeyring() { stop(); }

void PrivateKeyring::start() {
  for (const char* sub : {"home", "data", "config", "run"}) ::mkdir((dir_ / sub).c_str(), 0700);
  const std::string config = dir_ / "bus.conf";
  put(config,
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n"
      "  <type>session</type>\n"
      "  <listen>unix:path=" +
          (dir_ / "bus") +
          "</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "  <policy context=\"default\">\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n");

  // No service folders in the bus configuration: nothing is started on
  // demand, so only the keyring started here can answer.
  auto with_test_home = [&](process::Command& command) {
    command.env("HOME", dir_ / "home")
        .env("XDG_DATA_HOME", dir_ / "data")
        .env("XDG_CONFIG_HOME", dir_ / "config")
        .env("XDG_RUNTIME_DIR", dir_ / "run")
        .set_stderr(process::Stdio::Null);
  };
  process::Command bus("dbus-daemon");
  bus.args({"--nofork", "--config-file=" + config, "--print-address=1"})
      .set_stdin(process::Stdio::Null)
      .set_stdout(process::Stdio::Pipe);
  with_test_home(bus);
  auto bus_child = bus.spawn();
  if (!bus_child) {
    skip_reason_ = "dbus-daemon cannot be started: " + bus_child.error().message();
    return;
  }
  bus_ = std::move(*bus_child);
  address_ = read_address(bus_->stdout_pipe().get());
  if (address_.empty()) {
    skip_reason_ = "dbus-daemon printed no bus address.";
    return;
  }

  process::Command keyring("gnome-keyring-daemon");
  keyring.args({"--foreground", "--unlock", "--components=secrets"})
      .env("DBUS_SESSION_BUS_ADDRESS", address_)
      .set_stdin(process::Stdio::Pipe)
      .set_stdout(process::Stdio::Null);
  with_test_home(keyring);
  auto keyring_child = keyring.spawn();
  if (!keyring_child) {
    skip_reason_ = "gnome-keyring-daemon cannot be started: " + keyring_child.error().message();
    return;
  }
  keyring_ = std::move(*keyring_child);
  // The password of the new login keyring, read up to the end of input.
  const std::string password = "velk-test-password";
  if (::write(keyring_->stdin_pipe().get(), password.data(), password.size()) !=
      static_cast<ssize_t>(password.size())) {
    skip_reason_ = "gnome-keyring-daemon did not take its password.";
    return;
  }
  keyring_->stdin_pipe().reset();

  GError* error = nullptr;
  GDBusConnection* probe = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!probe) {
    skip_reason_ = std::string("the private bus refused a connection: ") + error->message;
    g_error_free(error);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + 15s;
  bool ready = false;
  while (!(ready = default_collection_ready(probe)) && std::chrono::steady_clock::now() < until) {
    if (auto exited = keyring_->try_wait(); exited && *exited) break;
    std::this_thread::sleep_for(20ms);
  }
  g_dbus_connection_close_sync(probe, nullptr, nullptr);
  g_object_unref(probe);
  if (!ready) {
    skip_reason_ = "gnome-keyring-daemon did not open an unlocked login keyring.";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

void PrivateKeyring::stop() {
  for (auto* child : {&keyring_, &bus_}) {
    if (*child) {
      (void)(*child)->kill();
      (void)(*child)->wait();
      child->reset();
    }
  }
  if (old_address_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace velk::platform::testing

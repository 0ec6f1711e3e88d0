#pragma once
// A private Secret Service for tests: its own session bus (dbus-daemon) and
// keyring daemon (gnome-keyring-daemon, unlocked with a test password), both
// with their home and data folders in a scratch folder, never the user's.
// The process's DBUS_SESSION_BUS_ADDRESS points at the private bus while it
// runs. Use one per test process: the Secret Service client keeps its first
// bus connection.

#include <optional>
#include <string>

#include "helpers/temp_dir.hpp"
#include "velk/platform/process.hpp"

namespace velk::platform::testing {

class PrivateKeyring {
 public:
  // Starts both daemons and waits until the default collection is there.
  // On failure, `skip_reason()` says why.
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  const std::optional<std::string>& skip_reason() const { return skip_reason_; }
  const std::string& address() const { return address_; }

 private:
  void start();
  void stop();

  TempDir dir_;
  std::optional<process::Child> bus_;
  std::optional<process::Child> keyring_;
  std::string address_;
  std::optional<std::string> old_address_;
  std::optional<std::string> skip_reason_;
};

}  // namespace velk::platform::testing

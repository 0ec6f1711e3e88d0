#pragma once
// Secret texts in the user's login keyring, reached through the Secret
// Service (the desktop's keyring daemon) by service and account name, and
// unguessable random tokens. Every operation may be used from any thread;
// each call blocks until the keyring answers.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velk/platform/io_error.hpp"

namespace velk::platform::secrets {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret, or nothing when no item has this service and account.
  virtual std::expected<std::optional<std::string>, IoError> get(std::string_view service,
                                                                 std::string_view account) = 0;
  // Stores the secret, creating the item or replacing its secret.
  virtual std::expected<void, IoError> set(std::string_view service, std::string_view account,
                                           std::string_view secret) = 0;
  // Removes the item; a missing item counts as success.
  virtual std::expected<void, IoError> delete_(std::string_view service,
                                               std::string_view account) = 0;
};

// The login keyring through the Secret Service of the session bus. Items
// carry the attributes "service" and "account" and live in the default
// collection.
class SystemSecrets final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, IoError> get(std::string_view service,
                                                         std::string_view account) override;
  std::expected<void, IoError> set(std::string_view service, std::string_view account,
                                   std::string_view secret) override;
  std::expected<void, IoError> delete_(std::string_view service, std::string_view account) override;
};

// 64 lowercase hexadecimal digits from 32 bytes of the system random source;
// fails with "random source unavailable" when the source refuses.
std::expected<std::string, IoError> random_token();

}  // namespace velk::platform::secrets

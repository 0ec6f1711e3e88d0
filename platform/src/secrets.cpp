#include "velk/platform/secrets.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "velk/base/utf8.hpp"

namespace velk::platform::secrets {

namespace {

// Items are matched by the schema name and the two attributes. Made once
// and kept for the life of the process.
const SecretSchema* schema() {
  static const SecretSchema* const kSchema = secret_schema_new(
      "org.velk.Secret", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
      SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return kSchema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

IoError service_error(GError* raw) {
  std::unique_ptr<GError, ErrorFree> error(raw);
  std::string_view detail = error->message ? error->message : "no reason given";
  while (detail.ends_with('.')) detail.remove_suffix(1);
  return IoError::of(IoError::Kind::Other, fmt::format("The keyring did not answer: {}.", detail));
}

// Attribute values travel as D-Bus strings: UTF-8 without NUL bytes.
std::expected<void, IoError> check_names(std::string_view service, std::string_view account) {
  for (const auto name : {service, account}) {
    if (!base::utf8::is_valid(name) || name.find('\0') != std::string_view::npos) {
      return std::unexpected(
          IoError::of(IoError::Kind::InvalidInput,
                      "A keyring service or account name is not UTF-8 text without NUL bytes."));
    }
  }
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, IoError> SystemSecrets::get(std::string_view service,
                                                                      std::string_view account) {
  if (auto checked = check_names(service, account); !checked) {
    return std::unexpected(checked.error());
  }
  const std::string s(service);
  const std::string a(account);
  GError* error = nullptr;
  std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
      schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr));
  if (error) return std::unexpected(service_error(error));
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string secret(bytes ? bytes : "", bytes ? length : 0);
  if (!base::utf8::is_valid(secret)) {
    return std::unexpected(
        IoError::of(IoError::Kind::InvalidData, "The stored secret is not UTF-8 text."));
  }
  return std::optional<std::string>(std::move(secret));
}

std::expected<void, IoError> SystemSecrets::set(std::string_view service, std::string_view account,
                                                std::string_view secret) {
  if (auto checked = check_names(service, account); !checked) return checked;
  const std::string s(service);
  const std::string a(account);
  const std::string label = fmt::format("{} ({})", service, account);
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* error = nullptr;
  // The Secret Service replaces an item with the same attributes.
  secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                    nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                                    nullptr);
  if (error) return std::unexpected(service_error(error));
  return {};
}

std::expected<void, IoError> SystemSecrets::delete_(std::string_view service,
                                                    std::string_view account) {
  if (auto checked = check_names(service, account); !checked) return checked;
  const std::string s(service);
  const std::string a(account);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                             nullptr);
  if (error) return std::unexpected(service_error(error));
  return {};
}

std::expected<std::string, IoError> random_token() {
  unsigned char bytes[32];
  if (::getentropy(bytes, sizeof bytes) != 0) {
    return std::unexpected(IoError::of(IoError::Kind::Other, "random source unavailable"));
  }
  std::string token;
  token.reserve(64);
  for (const unsigned char b : bytes) fmt::format_to(std::back_inserter(token), "{:02x}", b);
  return token;
}

}  // namespace velk::platform::secrets

#include "velk/platform/secrets.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>
#include <regex>

#include "helpers/keyring.hpp"

namespace velk::platform::secrets {
namespace {

class Keyring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring_ = std::make_unique<testing::PrivateKeyring>(); }
  static void TearDownTestSuite() { keyring_.reset(); }
  void SetUp() override {
    if (keyring_->skip_reason())
      GTEST_SKIP() << "No private Secret Service: " << *keyring_->skip_reason();
  }

  // How many items of the keyring carry this service and account.
  static int items(const char* service, const char* account) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account));
    GError* error = nullptr;
    GList* found = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return -1;
    }
    const int count = static_cast<int>(g_list_length(found));
    g_list_free_full(found, g_object_unref);
    return count;
  }

  static std::unique_ptr<testing::PrivateKeyring> keyring_;
  SystemSecrets store_;
};

std::unique_ptr<testing::PrivateKeyring> Keyring::keyring_;

TEST_F(Keyring, RoundTripsSetGetReplaceAndDelete) {
  SecretStore& store = store_;
  auto missing = store.get("velk.test", "ada");
  ASSERT_TRUE(missing) << missing.error().message();
  EXPECT_EQ(*missing, std::nullopt);
  EXPECT_TRUE(store.delete_("velk.test", "ada"));

  ASSERT_TRUE(store.set("velk.test", "ada", "first secret"));
  EXPECT_EQ(store.get("velk.test", "ada").value(), "first secret");
  ASSERT_TRUE(store.set("velk.test", "ada", "second secret ✓"));
  EXPECT_EQ(store.get("velk.test", "ada").value(), "second secret ✓");
  EXPECT_EQ(items("velk.test", "ada"), 1);

  // Another account of the same service is another item.
  ASSERT_TRUE(store.set("velk.test", "grace", "hers"));
  EXPECT_EQ(store.get("velk.test", "grace").value(), "hers");
  EXPECT_EQ(store.get("velk.test", "ada").value(), "second secret ✓");

  ASSERT_TRUE(store.delete_("velk.test", "ada"));
  EXPECT_EQ(store.get("velk.test", "ada").value(), std::nullopt);
  EXPECT_EQ(items("velk.test", "ada"), 0);
  EXPECT_EQ(store.get("velk.test", "grace").value(), "hers");
  EXPECT_TRUE(store.delete_("velk.test", "ada"));
}

TEST_F(Keyring, StoresTheEmptySecret) {
  ASSERT_TRUE(store_.set("velk.test", "empty", ""));
  EXPECT_EQ(store_.get("velk.test", "empty").value(), "");
}

TEST_F(Keyring, RefusesNamesThatAreNotText) {
  const std::string bad("\xff", 1);
  const std::string nul("a\0b", 3);
  for (const auto& [service, account] :
       {std::pair<std::string, std::string>{bad, "x"}, {"x", bad}, {nul, "x"}}) {
    const auto got = store_.get(service, account);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), IoError::Kind::InvalidInput);
    EXPECT_FALSE(store_.set(service, account, "s"));
    EXPECT_FALSE(store_.delete_(service, account));
  }
}

TEST_F(Keyring, AStoredSecretThatIsNotUtf8IsAnError) {
  // Written by another program under the same attributes.
  SecretSchema* schema = secret_schema_new("org.velk.Secret", SECRET_SCHEMA_NONE, "service",
                                           SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
                                           SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  SecretValue* value = secret_value_new("\xc3\x28", 2, "application/octet-stream");
  GError* error = nullptr;
  secret_password_store_binary_sync(schema, SECRET_COLLECTION_DEFAULT, "bad", value, nullptr,
                                    &error, "service", "velk.test", "account", "binary", nullptr);
  secret_value_unref(value);
  secret_schema_unref(schema);
  ASSERT_EQ(error, nullptr) << error->message;
  const auto got = store_.get("velk.test", "binary");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), IoError::Kind::InvalidData);
  EXPECT_EQ(got.error().message(), "The stored secret is not UTF-8 text.");
}

TEST(NoKeyring, EveryOperationFailsWithASentence) {
  // A bus that does not exist; the variable is restored for later tests.
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = old ? old : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velk-test-bus", 1);
  SystemSecrets store;
  const auto got = store.get("velk.test", "ada");
  const auto set = store.set("velk.test", "ada", "s");
  const auto deleted = store.delete_("velk.test", "ada");
  if (old) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_FALSE(got);
  ASSERT_FALSE(set);
  ASSERT_FALSE(deleted);
  for (const auto* error : {&got.error(), &set.error(), &deleted.error()}) {
    EXPECT_TRUE(error->message().starts_with("The keyring did not answer: ")) << error->message();
    EXPECT_TRUE(error->message().ends_with(".")) << error->message();
    EXPECT_FALSE(error->message().ends_with("..")) << error->message();
  }
}

TEST(RandomToken, GivesDifferentHexTokensOf64Characters) {
  const auto a = random_token();
  const auto b = random_token();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  const std::regex shape("[0-9a-f]{64}");
  EXPECT_TRUE(std::regex_match(*a, shape)) << *a;
  EXPECT_TRUE(std::regex_match(*b, shape)) << *b;
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace velk::platform::secrets

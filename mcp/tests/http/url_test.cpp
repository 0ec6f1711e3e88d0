#include "http/url.hpp"

#include <gtest/gtest.h>

namespace velk::mcp::http::url {
namespace {

TEST(UrlParse, NormalisesHostsAsBrowsersDo) {
  struct Case {
    std::string_view in;
    std::string_view host;
  };
  constexpr Case cases[] = {
      {"http://LOCALHOST:3296", "localhost"},
      {"http://127.1", "127.0.0.1"},
      {"http://0x7f.1", "127.0.0.1"},
      {"http://0177.0.0.1", "127.0.0.1"},
      {"http://2130706433", "127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]:80", "[::1]"},
      {"http://[::ffff:127.0.0.1]", "[::ffff:7f00:1]"},
      {"http://[2001:db8:0:0:1:0:0:1]", "[2001:db8::1:0:0:1]"},
      {"http://localhost.", "localhost."},
      {"http://Example.COM:8080/x", "example.com"},
      {"http://user:pw@127.0.0.1:9/", "127.0.0.1"},
      {"http://%6c%6fcalhost", "localhost"},
      {"https://127.0.0.1", "127.0.0.1"},
      {"chrome-extension://AbC", "AbC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = parse(c.in);
    ASSERT_TRUE(url.has_value());
    ASSERT_TRUE(url->host.has_value());
    EXPECT_EQ(*url->host, c.host);
  }
}

TEST(UrlParse, RefusesWhatIsNoUrl) {
  constexpr std::string_view cases[] = {"null",
                                        "",
                                        "http://local host",
                                        "http://",
                                        "http://1.2.3.4.5",
                                        "http://256.0.0.1",
                                        "http://[::1",
                                        "http://[1:2:3:4:5:6:7:8:9]",
                                        "http://127.0.0.1:99999",
                                        "http://a:b:c",
                                        "http://exa<mple",
                                        "http://ex%41mple%",
                                        "http://bücher.de",
                                        "1http://x"};
  for (auto c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(parse(c).has_value());
  }
}

TEST(UrlParse, DropsTheSchemesDefaultPortAndKeepsOthers) {
  EXPECT_FALSE(parse("http://127.0.0.1:80/prompt")->port.has_value());
  EXPECT_FALSE(parse("https://127.0.0.1:443/")->port.has_value());
  EXPECT_EQ(parse("https://127.0.0.1:80/")->port, 80);
  EXPECT_EQ(parse("HTTP://127.0.0.1:4100/prompt")->port, 4100);
  EXPECT_EQ(parse("HTTP://127.0.0.1:4100/prompt")->scheme, "http");
}

TEST(UrlParse, SplitsPathAndQuery) {
  auto url = parse("http://127.0.0.1:4100/prompt?x=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, "/prompt");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(parse("http://127.0.0.1:4100")->path, "/");
  EXPECT_EQ(parse("http://127.0.0.1:4100/a/../b/./c")->path, "/b/c");
  EXPECT_EQ(parse("http://127.0.0.1:4100/a b")->path, "/a%20b");
}

TEST(UrlParse, FileAndOpaqueUrlsHaveNoUsableHost) {
  EXPECT_EQ(parse("file:///etc/passwd")->host, "");
  EXPECT_EQ(parse("file://localhost/x")->host, "");
  EXPECT_FALSE(parse("mailto:someone@example.com")->host.has_value());
}

}  // namespace
}  // namespace velk::mcp::http::url

#include "velk/mcp/definitions.hpp"

#include <gtest/gtest.h>

#include "http/wire.hpp"
#include "velk/mcp/args/tool.hpp"

namespace velk::mcp {
namespace {

TEST(Definitions, AreTheCatalogueByteForByteOnTheWire) {
  const auto model = args::Tool::definitions();
  const auto wire = definitions(true);
  ASSERT_EQ(wire.size(), model.size());
  ASSERT_EQ(wire.size(), args::kToolCount);
  for (std::size_t i = 0; i < wire.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(http::detail::write_json(wire[i]), model[i].write());
  }
}

TEST(Definitions, LeaveOutThePlugInToolsWhenPlugInsCannotBeUsed) {
  const auto all = definitions(true);
  const auto without = definitions(false);
  ASSERT_EQ(without.size(), all.size() - 2);
  std::size_t j = 0;
  for (const auto& d : all) {
    const auto& name = d.at("name").as_string();
    if (name == "list_plugins" || name == "add_device") continue;
    EXPECT_EQ(without[j++], d);  // the rest in catalogue order
  }
}

}  // namespace
}  // namespace velk::mcp

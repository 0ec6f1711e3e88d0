// Valid calls of every tool, mutated at random (kinds, nesting, ranges, huge
// strings and arrays, missing and unknown members), are either taken or
// refused with a text; nothing crashes and nothing is refused in silence.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/json.hpp"
#include "support/testdata.hpp"
#include "velk/mcp/args/tool.hpp"

namespace velk::mcp::args {
namespace {

using model::json::Json;
using model::json::Text;
using testing::js;
using testing::testdata;

constexpr std::uint64_t kSeed = 0x5eed2026;
constexpr int kMutationsPerTool = 48;

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  void mutate(Json& root) {
    std::vector<Json*> nodes;
    std::vector<Json*> stack = {&root};
    while (!stack.empty()) {
      Json* n = stack.back();
      stack.pop_back();
      nodes.push_back(n);
      if (auto* a = n->as_array_mut()) {
        for (auto& e : *a) stack.push_back(&e);
      } else if (auto* o = n->as_object_mut()) {
        for (auto& [k, v] : *o) stack.push_back(&v);
      }
    }
    Json& target = *nodes[pick(nodes.size())];
    switch (pick(5)) {
      case 0:
      case 1:
        target = random_value(0);
        break;
      case 2:  // drop a member or an element
        if (auto* o = target.as_object_mut(); o && !o->empty()) {
          o->erase(o->begin() + static_cast<std::ptrdiff_t>(pick(o->size())));
        } else if (auto* a = target.as_array_mut(); a && !a->empty()) {
          a->erase(a->begin() + static_cast<std::ptrdiff_t>(pick(a->size())));
        } else {
          target = random_value(0);
        }
        break;
      case 3:  // an unknown member, or a key in another case
        if (auto* o = target.as_object_mut()) {
          if (!o->empty() && pick(2) == 0) {
            auto& key = (*o)[pick(o->size())].first;
            std::string k = key.to_string_lossy();
            if (!k.empty())
              k[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
            key = Text::from(k);
          } else {
            o->emplace_back(Text::from("extra"), random_value(0));
          }
        } else {
          target = random_value(0);
        }
        break;
      default:  // a number just outside or far outside a range
        if (const double* d = target.as_number()) {
          const double shifts[] = {1, -1, 0.5, -0.5, 1e9, -1e9};
          target = Json(*d + shifts[pick(std::size(shifts))]);
        } else {
          target = random_value(0);
        }
    }
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  Json random_value(int depth) {
    // Containers and deep nesting only at the top of a new value: their
    // members are scalars.
    switch (depth > 0 ? pick(6) : pick(10)) {
      case 0:
        return Json();
      case 1:
        return Json(pick(2) == 0);
      case 2: {
        const double numbers[] = {0,
                                  -1,
                                  1.5,
                                  -0.0,
                                  1e300,
                                  -1e300,
                                  18446744073709551616.0,
                                  9223372036854775808.0,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  127,
                                  128,
                                  4.0};
        return Json(numbers[pick(std::size(numbers))]);
      }
      case 3:
        return Json(Text::from(std::string(depth == 0 && pick(2) == 0 ? 100000 : 65, 'x')));
      case 4:
        return Json(Text::from(pick(2) == 0 ? "" : "\xF0\x9F\x91\x80\"\\\n\x01"));
      case 5:
        return Json(Text::from("every"));
      case 6: {
        // Deep nesting: the walks must not follow it. Building it is slow, so
        // only the first few are deep.
        const int levels = deep_made_++ < 4 ? 20000 : 40;
        Json v = Json(Json::Array{});
        for (int i = 0; i < levels; ++i) {
          Json::Array a;
          a.push_back(std::move(v));
          v = Json(std::move(a));
        }
        return v;
      }
      case 7: {
        Json::Array a;
        const std::size_t n = pick(2) == 0 ? 5000 : 3;
        for (std::size_t i = 0; i < n; ++i) a.push_back(random_value(depth + 1));
        return Json(std::move(a));
      }
      case 8: {
        Json::Object o;
        const std::size_t n = pick(2) == 0 ? 2000 : 2;
        for (std::size_t i = 0; i < n; ++i) {
          o.emplace_back(Text::from(std::to_string(i % 3 == 0 ? i : 1000 + i)),
                         random_value(depth + 1));
        }
        return Json(std::move(o));
      }
      default:
        return Json(Text::from("c1"));
    }
  }

  std::mt19937_64 rng_;
  int deep_made_ = 0;
};

TEST(ToolParseMutations, EveryMutatedCallIsTakenOrRefusedWithAText) {
  std::printf("mutation seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::fflush(stdout);
  const Json calls = js(testdata("valid_calls.json"));
  ASSERT_EQ(calls.as_object()->size(), kToolCount);
  Mutator mutator(kSeed);
  std::size_t refused = 0;
  std::size_t taken = 0;
  for (const auto& [name, arguments] : *calls.as_object()) {
    const std::string tool = name.to_string_lossy();
    for (int i = 0; i < kMutationsPerTool; ++i) {
      Json args = arguments.clone();
      const int rounds = 1 + i % 3;
      for (int r = 0; r < rounds; ++r) mutator.mutate(args);
      auto result = Tool::parse(tool, args);
      if (result) {
        ++taken;
        EXPECT_EQ(result->name(), tool);
        continue;
      }
      ++refused;
      const std::string& text = result.error();
      ASSERT_FALSE(text.empty()) << "seed " << kSeed << " tool " << tool << " mutation " << i;
    }
  }
  // Most mutations break something; some land inside the schema and are taken.
  EXPECT_GT(refused, taken);
  EXPECT_GT(taken, 0u);
}

}  // namespace
}  // namespace velk::mcp::args

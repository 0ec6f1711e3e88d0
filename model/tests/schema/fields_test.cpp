#include "velk/model/schema/fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velk::model::schema {
namespace {

// The field tags of a kind's table, in table order.
struct Tags {
  std::vector<Field> fields;
  template <class M, class P, class D>
  void operator()(Field f, M&&, P, D) {
    fields.push_back(f);
  }
  template <class Tag, class M, class P, class D>
  void operator()(Tag, M&&, P, D) {}
};

template <std::size_t I>
std::vector<Field> table_tags() {
  using T = std::variant_alternative_t<I, EntityVariant>;
  Tags tags;
  if constexpr (table::tabled<T>) {
    T x{};
    table::fields(tags, x);
  }
  return tags.fields;
}

// Every field a kind holds is in its table once, and the table holds no
// other; only a note's cut is kept outside it, by the replicated state.
TEST(FieldTables, EachKindHoldsItsFieldsOnce) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [] {
          const Kind k = static_cast<Kind>(I);
          SCOPED_TRACE(name(k));
          std::vector<std::string_view> in_table;
          for (Field f : table_tags<I>()) in_table.push_back(name(f));
          std::vector<std::string_view> held;
          for (Field f : fields_of(k)) {
            if (!(k == Kind::Note && f == Field::Cut)) held.push_back(name(f));
          }
          std::ranges::sort(in_table);
          std::ranges::sort(held);
          EXPECT_EQ(in_table, held);
        }(),
        ...);
  }
  (std::make_index_sequence<kKindCount>{});
}

}  // namespace
}  // namespace velk::model::schema

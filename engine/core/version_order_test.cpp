#include "engine/core/version_order.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

TEST(CompareVersions, Table) {
  enum class O { Less, Equal, Greater };
  struct Case {
    const char* a;
    const char* b;
    O order;
  };
  const Case cases[] = {
      {"1.10", "1.9", O::Greater},
      {"2.0", "2.0.0", O::Equal},
      {"v2", "2.0", O::Equal},
      {"Vv2.1", "2.1", O::Equal},
      {"1.0-beta", "1.0", O::Less},  // "beta" against the missing "0": numbers rank higher
      {"2.1 (1234)", "2.1 (1240)", O::Less},
      {"  3.0\t", "3.0", O::Equal},
      {"1..2", "1.2", O::Equal},  // empty pieces are dropped
      {"1_2", "1-2", O::Equal},
      {"1.0a", "1.0b", O::Less},
      {"1.0ab", "1.0a", O::Greater},  // a prefix is less
      {"1.+5", "1.5", O::Equal},      // an optional leading "+"
      {"1.+", "1.0", O::Less},        // a lone "+" is text
      {"18446744073709551615", "18446744073709551614", O::Greater},
      {"18446744073709551616", "1", O::Less},  // overflow: text, below any number
      {"", "0", O::Equal},
      {"", "", O::Equal},
      {"1.0\xc3\xa9", "1.0e", O::Greater},  // bytes compare unsigned
      {"1507", "1506", O::Greater},
  };
  for (const auto& c : cases) {
    const auto got = compare_versions(c.a, c.b);
    const auto back = compare_versions(c.b, c.a);
    const O o = got < 0 ? O::Less : got > 0 ? O::Greater : O::Equal;
    const O r = back < 0 ? O::Less : back > 0 ? O::Greater : O::Equal;
    EXPECT_EQ(o, c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(r, c.order == O::Less ? O::Greater : c.order == O::Greater ? O::Less : O::Equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace nimbra

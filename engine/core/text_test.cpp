#include "engine/core/text.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

TEST(Shortened, CutsLongTextsAtACharacterWithAnEllipsis) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"short", 5, "short"},
      {"", 3, ""},
      {"abcdef", 5, "ab\u2026"},
      {"abcdef", 3, "\u2026"},
      // "é" is two bytes: a cut inside it backs off before it.
      {"a\u00e9\u00e9\u00e9", 5, "a\u2026"},
      {"a\u00e9\u00e9\u00e9", 6, "a\u00e9\u2026"},
      {"\u00e9\u00e9\u00e9\u00e9", 7, "\u00e9\u00e9\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortened(c.text, c.max), c.expected) << c.text << " " << c.max;
    EXPECT_LE(shortened(c.text, c.max).size(), std::max<std::size_t>(c.max, 3));
  }
}

}  // namespace
}  // namespace nimbra

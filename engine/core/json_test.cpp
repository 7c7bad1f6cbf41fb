#include "engine/core/json.h"

#include <gtest/gtest.h>

#include "engine/core/text.h"

namespace nimbra {
namespace {

TEST(ParseJson, RefusesADuplicateKeyAtAnyDepth) {
  EXPECT_FALSE(parse_json(R"({"a":1,"a":2})").ok());
  auto nested = parse_json(R"({"x":{"b":1,"b":1}})");
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error(), "duplicate key `b`");
  EXPECT_TRUE(parse_json(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})").ok());
}

TEST(ParseJson, DuplicateKeysOnlyWhereTheRuleSays) {
  // Only the members of the objects listed under "items" are checked.
  auto rule = [](const std::vector<std::string>& where, const std::string&) {
    return where == std::vector<std::string>{"items", "[]"};
  };
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"items":[{"a":1,"b":2}],"items":[]})", true},
      {R"({"items":[{"a":1},{"a":1,"a":2}]})", false},
      {R"({"items":[{"a":{"x":1,"x":2}}]})", true},
      {R"({"other":[{"a":1,"a":2}]})", true},
      {R"([{"a":1,"a":2}])", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_json(c.text, rule).ok(), c.ok) << c.text;
  auto last = parse_json(R"({"a":1,"a":2})", rule);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ((*last)["a"], 2);
}

TEST(ParseJson, KeepsFullUnsignedRangeAndStringsStayStrings) {
  auto doc = parse_json(R"({"n":18446744073709551615,"s":"12"})");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ((*doc)["n"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE((*doc)["s"].is_string());
  EXPECT_FALSE(parse_json("{").ok());
}

TEST(PrettyJson, TwoSpacesNoFinalNewlineFieldOrderKept) {
  Json j = Json::object();
  j["z"] = 1;
  j["a"] = Json::array({"x"});
  EXPECT_EQ(to_pretty_json(j), "{\n  \"z\": 1,\n  \"a\": [\n    \"x\"\n  ]\n}");
}

TEST(Text, LossyUtf8AndNumbers) {
  EXPECT_EQ(lossy_utf8("ok\xff"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("ação"), "ação");
  EXPECT_EQ(parse_u64("+42"), 42u);
  EXPECT_FALSE(parse_u64("-1"));
  EXPECT_FALSE(parse_u64("18446744073709551616"));
  EXPECT_FALSE(parse_u64(""));
}

}  // namespace
}  // namespace nimbra

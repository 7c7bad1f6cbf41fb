#include "engine/core/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace nimbra {
namespace {

TEST(ParseJson, NestingBeyondTheLimitIsAReasonNotAnAbort) {
  auto nest = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nest(kMaxJsonDepth)).ok());
  for (std::size_t depth : {kMaxJsonDepth + 1, std::size_t{300}, std::size_t{40000}}) {
    auto deep = parse_json(nest(depth));
    ASSERT_FALSE(deep.ok()) << depth;
    EXPECT_NE(deep.error().find("nesting deeper than 256"), std::string::npos) << deep.error();
  }
  // Unclosed brackets too: the limit stops the reader before the end of the text.
  EXPECT_FALSE(parse_json(std::string(100000, '[')).ok());
  EXPECT_FALSE(parse_json(std::string(100000, '{'), [](const auto&, const auto&) { return false; }).ok());
}

TEST(ParseJson, OnlyWhiteSpaceMayFollowTheValue) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"{\"a\":1}  \n\t", true},
      {std::string("{\"a\":1}\0{\"b\":2}", 15), false},
      {std::string("{\"a\":1}\0", 8), false},
      {"{\"a\":1} x", false},
      {"{\"a\":1}{}", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_json(c.text).ok(), c.ok) << testing::PrintToString(c.text);
}

// A number is refused past kMaxJsonNumberLength characters, wherever it stands; digits in a
// string are text. A reason quoting the text it stopped at stays short.
TEST(ParseJson, ANumberWithoutEndIsRefusedAndReasonsStayShort) {
  const std::string digits(kMaxJsonNumberLength, '7');
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"a number at the limit", "[" + digits + "]", true},
      {"a fraction at the limit", "{\"a\":-0." + digits.substr(3) + "}", true},
      {"a number past the limit", "[" + digits + "7]", false},
      {"a number past the limit, alone", digits + "7", false},
      {"an exponent past the limit", "[1e" + digits + "]", false},
      {"digits in a string", "[\"" + digits + digits + "\"]", true},
      {"digits after an escaped quote", "[\"\\\"" + digits + digits + "\"]", true},
      {"digits after an escaped backslash", "[\"\\\\\"," + digits + digits + "]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_json(c.text);
    EXPECT_EQ(doc.ok(), c.ok);
    if (!c.ok && !doc.ok()) { EXPECT_EQ(doc.error(), "a number longer than 300 characters"); }
  }
  const std::string long_texts[] = {
      "[\"" + std::string(100000, 'a') + "\x01\"]",                                 // quoted by the library
      "{\"" + std::string(100000, 'k') + "\":1,\"" + std::string(100000, 'k') + "\":2}",  // a key given twice
  };
  for (const auto& text : long_texts) {
    auto doc = parse_json(text);
    ASSERT_FALSE(doc.ok());
    EXPECT_LE(doc.error().size(), kJsonReasonLimit) << doc.error().substr(0, 300);
  }
}

TEST(ParseJson, KeepsMemberOrderAndTheLastOfRepeatsTheRuleAllows) {
  auto doc = parse_json(R"({"z":1,"a":{"k":1,"k":2,"j":3},"m":[{"x":1},{"x":2}]})",
                        [](const std::vector<std::string>& where, const std::string&) { return where.empty(); });
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(to_json_text(*doc), R"({"z":1,"a":{"k":2,"j":3},"m":[{"x":1},{"x":2}]})");
  // The rule sees where the repeat stands.
  std::vector<std::string> seen;
  (void)parse_json(R"({"a":[{"b":{"k":1,"k":2}}]})", [&](const std::vector<std::string>& where, const std::string& key) {
    seen = where;
    seen.push_back(key);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "[]", "b", "k"}));
}

// Repeats cost a lookup each, not a walk over the members read so far (the test's time
// limit guards it): each key of a wide object given again, and one key given over and over.
TEST(ParseJson, ManyRepeatedKeysReadInLinearTime) {
  constexpr int kKeys = 100'000;
  std::string wide = "{";
  for (int i = 0; i < kKeys; ++i) wide += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":1";
  for (int i = 0; i < kKeys; ++i) wide += ",\"k" + std::to_string(i) + "\":2";
  wide += "}";
  std::string same = "{\"sessions\":[]";
  for (int i = 0; i < kKeys; ++i) same += ",\"pad\":" + std::to_string(i);
  same += "}";
  auto allow = [](const std::vector<std::string>&, const std::string&) { return false; };
  auto doc = parse_json(wide, allow);
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_EQ(doc->size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ((*doc)["k0"], 2);
  EXPECT_EQ((*doc)["k99999"], 2);
  EXPECT_EQ(doc->begin().key(), "k0");  // the repeat keeps the first one's place
  auto repeated = parse_json(same, allow);
  ASSERT_TRUE(repeated.ok()) << repeated.error();
  EXPECT_EQ(to_json_text(*repeated), R"({"sessions":[],"pad":99999})");
  EXPECT_FALSE(parse_json(wide).ok());  // the strict reader still refuses the first repeat
}

// A repeat costs the same under a long path: 64 nested members with 4,000-character keys,
// and one key inside given 100,000 times (the rule still sees the whole path).
TEST(ParseJson, RepeatsUnderALongPathReadInLinearTime) {
  constexpr int kDepth = 64;
  constexpr int kRepeats = 100'000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "{\"" + std::string(4000, static_cast<char>('a' + i % 26)) + "\":";
  text += "{\"k\":0";
  for (int i = 1; i < kRepeats; ++i) text += ",\"k\":" + std::to_string(i);
  text += "}";
  for (int i = 0; i < kDepth; ++i) text += "}";
  std::size_t deepest = 0;
  int asked = 0;
  auto doc = parse_json(text, [&](const std::vector<std::string>& where, const std::string& key) {
    ++asked;
    deepest = where.size();
    return key != "k" || where.size() != kDepth;
  });
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(asked, kRepeats - 1);
  EXPECT_EQ(deepest, static_cast<std::size_t>(kDepth));
  const Json* inner = &*doc;
  for (int i = 0; i < kDepth; ++i) inner = &inner->begin().value();
  EXPECT_EQ(to_json_text(*inner), "{\"k\":" + std::to_string(kRepeats - 1) + "}");
  // The path is given back as the containers close: a repeat after them sees a short one.
  std::vector<std::string> seen;
  (void)parse_json(R"({"a":{"b":[{}]},"c":1,"c":2})", [&](const std::vector<std::string>& where, const std::string&) {
    seen = where;
    return false;
  });
  EXPECT_TRUE(seen.empty());
}

TEST(ParseJson, ALongListOfObjectsReadsWhole) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + std::string(R"({"original":"/h/a","restored":false})");
  text += "]";
  auto doc = parse_json(text);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->size(), 20000u);
  EXPECT_EQ((*doc)[19999]["original"], "/h/a");
}

TEST(AppendJsonString, SameBytesAsTheValueWriter) {
  // Plain, escapes, every control byte, DEL, multi-byte text, and bad UTF-8 of each kind
  // (lone continuation, overlong, surrogate, past U+10FFFF, cut short).
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::vector<std::string> cases{
      "", "plain", "quote \" and back\\slash", controls, "del \x7f", "Relatório “final” 日本 😀",
      "\x80", "a\xC0\xAF" "b", "\xED\xA0\x80", "\xF4\x90\x80\x80", "cut \xE2\x82", "\xFF\xFE", std::string("nul\0in", 6),
  };
  for (const auto& text : cases) {
    std::string out = "x";
    append_json_string(out, text);
    EXPECT_EQ(out, "x" + to_json_text(Json(text))) << "input of " << text.size() << " bytes";
  }
}

// The compact writer makes room before writing; the text stays the library's, byte for byte.
TEST(ToJsonText, TheLibrarysCompactText) {
  Json deep = Json::array();
  for (int i = 0; i < 50; ++i) deep = Json::array({deep, i});
  const std::vector<Json> cases{
      Json::object(), Json::array(), nullptr, true, -12, 18446744073709551615ull, 0.5, "bad \xC0 utf-8",
      Json::parse(R"({"z":1,"a":{"k":[true,false,null,-3,1.25e300,"\u0001\"\\"]},"m":[]})"),
      Json{{"long", std::string(100000, 'x')}, {"bad", std::string("\xFF\xFE", 2)}, {"emoji", "😀 “final”"}},
      deep,
  };
  for (const auto& value : cases)
    EXPECT_EQ(to_json_text(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << value.type_name();
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// Writes each event down, so that two readings of one text can be compared.
struct EventTrace {
  std::string seen;
  std::string why;
  bool add(std::string event) {
    seen += event + ";";
    return true;
  }
  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  bool number_integer(Json::number_integer_t v) { return add("i" + std::to_string(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add("u" + std::to_string(v)); }
  bool number_float(Json::number_float_t, const Json::string_t& text) { return add("f" + text); }
  bool string(Json::string_t& v) { return add("s" + v); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return add("{"); }
  bool key(Json::string_t& k) { return add("k" + k); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    why = e.what();
    return false;
  }
  const std::string& error() const { return why; }
};

// Hands `text` over `step` bytes at a time, then fails with `failure` if it is not 0.
JsonPieces::Fill pieces_of(std::string text, std::size_t step, int failure = 0) {
  return [text = std::move(text), step, failure, at = std::size_t{0}](char* buffer,
                                                                     std::size_t size) mutable -> Result<std::size_t, int> {
    if (at == text.size() && failure != 0) return err(failure);
    const std::size_t n = std::min({step, size, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  };
}

TEST(JsonPieces, ReadsAsTheWholeTextReadsWhereverThePiecesEnd) {
  const std::string texts[] = {
      R"({"a": [1, -2, 3.5e1, 18446744073709551615, true, false, null], "é\u00e9\ud83d\ude00": "x\"y\\z"})",
      "  [ \"caf\xC3\xA9\" , {} , [] ]  \n",
      "{\"bad\": \"\xC3\x28\"}",          // invalid UTF-8 inside a string
      "{\"a\": 1} x",                     // something after the value
      "{\"a\": tru}",
      "[1, 2",                            // ends early
      "",
      std::string(300, '[') + std::string(300, ']'),
      "[\"\\\"\", " + std::string(kMaxJsonNumberLength, '1') + ", \"" + std::string(1000, '2') + "\"]",
  };
  for (const std::string& text : texts) {
    EventTrace whole;
    const std::string whole_why = read_json_events(text, whole);
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
      JsonPieces pieces(pieces_of(text, step));
      EventTrace trace;
      EXPECT_EQ(read_json_events(pieces, trace), whole_why) << text << " in pieces of " << step;
      EXPECT_EQ(trace.seen, whole.seen) << text << " in pieces of " << step;
    }
  }
}

TEST(JsonPieces, ANulByteALongNumberOrAFailedReadRefusesTheText) {
  for (std::size_t step : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
    // Complete values before the NUL byte or the failure: still refused.
    for (const std::string& text : {std::string("{\"a\":1}\0{\"b\":2}", 15), std::string("{\"a\":1}\0", 8),
                                    std::string("{\"a\":\"x\0y\"}", 11)}) {
      JsonPieces pieces(pieces_of(text, step));
      EventTrace trace;
      EXPECT_EQ(read_json_events(pieces, trace), "a NUL byte in the JSON text") << step;
    }
    // A number past the limit, the text around it followed across the pieces.
    JsonPieces long_number(pieces_of("[\"\\\"1\", " + std::string(kMaxJsonNumberLength + 1, '3') + "]", step));
    EventTrace trace_number;
    EXPECT_EQ(read_json_events(long_number, trace_number), "a number longer than 300 characters") << step;
    JsonPieces failing(pieces_of("{\"a\":1}", step, EIO));
    EventTrace trace;
    const std::string why = read_json_events(failing, trace);
    EXPECT_TRUE(why.starts_with("unreadable: ")) << why;
  }
}

}  // namespace
}  // namespace nimbra

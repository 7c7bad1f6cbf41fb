#include "engine/core/property_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/testing/fixture.h"
#include "engine/core/property_list_fixtures.h"

namespace nimbra {
namespace {

TEST(PropertyListXml, ARawNulMakesTheTextUnreadable) {
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {"plain", true},
      {"a&amp;b &#x41;", true},
      {std::string("ab\0cd", 5), false},
  };
  for (const auto& c : cases) {
    std::string xml = "<plist><dict><key>k</key><string>" + c.text + "</string></dict></plist>";
    EXPECT_EQ(property_list_xml_readable(xml), c.readable) << c.text.size() << " bytes";
  }
  // Why: the reader keeps the raw length beside the text cut at the NUL.
  const std::string bad = "<plist><dict><key>k</key><string>ab" + std::string(1, '\0') + "cd</string></dict></plist>";
  plist_t root = nullptr;
  plist_from_xml(bad.data(), static_cast<std::uint32_t>(bad.size()), &root);
  ASSERT_NE(root, nullptr);
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(plist_dict_get_item(root, "k"), &length);
  EXPECT_NE(std::string_view(text).size(), length);
  plist_free(root);
}

// The bundle id of a parsed list whose top is a dictionary, "" when it has none, "-" when
// the list was refused.
std::string identifier_of(const std::string& bytes) {
  PlistNode root = parse_property_list(bytes, kInfoPlistSizeLimit);
  if (!root) return "-";
  plist_t id = plist_dict_get_item(static_cast<plist_t>(root.get()), "CFBundleIdentifier");
  std::uint64_t length = 0;
  const char* text = id ? plist_get_string_ptr(id, &length) : nullptr;
  return text ? std::string(text, length) : "";
}

TEST(PropertyList, HostileShapesAreRefusedAndRealEncodingsRead) {
  const std::string info = testing::info_plist_xml("com.acme.App");
  std::string lone_surrogate = testing::utf16_with_mark(info, false);
  lone_surrogate.replace(40, 2, std::string("\x00\xD8", 2));
  std::string hidden = R"(<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.c.App</string>)";
  for (int i = 0; i < 400; ++i) hidden += "<!-- <array> --><?pi <array> ?>";
  hidden += "</dict></plist>";
  std::string truncated = testing::binary_plist_chain(3, 1);
  truncated.resize(truncated.size() - 1);
  // <plist>, <array> and the values: as many elements as the bound allows, then one more.
  auto flat = [](std::uint64_t values) {
    std::string out = "<plist version=\"1.0\"><array>";
    for (std::uint64_t i = 0; i < values; ++i) out += "<true/>";
    return out + "</array></plist>";
  };
  std::string oversized = info;
  oversized.insert(oversized.find("<plist"), std::string(kInfoPlistSizeLimit, ' '));

  struct Case {
    const char* name;
    std::string bytes;
    std::string identifier;  // as identifier_of answers
  } cases[] = {
      {"plain XML", info, "com.acme.App"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + info, "com.acme.App"},
      {"UTF-16 little-endian", testing::utf16_with_mark(testing::info_plist_xml("com.acme.App", "UTF-16"), false),
       "com.acme.App"},
      {"UTF-16 big-endian", testing::utf16_with_mark(testing::info_plist_xml("com.acme.App", "UTF-16"), true),
       "com.acme.App"},
      {"UTF-16 little-endian without a mark",
       testing::utf16_without_mark(testing::info_plist_xml("com.acme.App", "UTF-16"), false), "com.acme.App"},
      {"UTF-16 big-endian without a mark",
       testing::utf16_without_mark(testing::info_plist_xml("com.acme.App", "UTF-16"), true), "com.acme.App"},
      {"UTF-16 without a mark nor a declaration", testing::utf16_without_mark("<plist/>", false), "-"},
      {"UTF-16 of odd length", testing::utf16_with_mark(info, true) + "x", "-"},
      {"UTF-16 with a lone surrogate", lone_surrogate, "-"},
      {"tags inside comments and instructions", hidden, "com.c.App"},
      {"XML nested to the limit", testing::deep_xml_plist(kPropertyListDepthLimit - 1), ""},
      {"XML nested past the limit", testing::deep_xml_plist(kPropertyListDepthLimit), "-"},
      {"XML nested 200000 deep", testing::deep_xml_plist(200000), "-"},
      {"XML over the length limit", oversized, "-"},
      {"XML with as many elements as the bound", flat(kPropertyListObjectLimit - 2), ""},
      {"XML with one element past the bound", flat(kPropertyListObjectLimit - 1), "-"},
      {"binary nested to the limit", testing::binary_plist_chain(kPropertyListDepthLimit - 1, 1), ""},
      {"binary nested past the limit", testing::binary_plist_chain(kPropertyListDepthLimit, 1), "-"},
      {"binary nested 100000 deep", testing::binary_plist_chain(100000, 1), "-"},
      {"binary sharing within the bound", testing::binary_plist_chain(14, 2), ""},
      {"binary sharing past the bound", testing::binary_plist_chain(26, 2), "-"},
      {"binary object holding itself", testing::binary_plist_of_arrays({{0}}), "-"},
      {"binary cycle of two", testing::binary_plist_of_arrays({{1}, {0}}), "-"},
      {"binary reference past the objects", testing::binary_plist_of_arrays({{7}}), "-"},
      {"binary without its trailer", truncated, "-"},
      {"binary sharing one long string a few times", testing::binary_plist_shared_string(16, 16 << 10), ""},
      {"binary sharing one long string at every reference", testing::binary_plist_shared_string(65000, 16 << 10), "-"},
      {"binary sharing one 100 KiB string", testing::binary_plist_shared_string(65000, 100 << 10), "-"},
      {"binary with one string near the length limit", testing::binary_plist_shared_string(1, 1000 << 10), ""},
      {"XML with a few entities", testing::entity_xml_plist(1000), ""},
      {"XML with a megabyte of entities", testing::entity_xml_plist(200000), "-"},
      {"XML nesting hidden in quoted attributes", testing::quoted_attribute_xml_plist(60000), "-"},
      {"XML with quoted attributes, shallow", testing::quoted_attribute_xml_plist(3), ""},
      {"XML repeating one late key 2,000 times", testing::repeated_key_xml_plist("com.acme.App", 2000, 2000), "-"},
      {"XML repeating a key a few times", testing::repeated_key_xml_plist("com.acme.App", 2000, 3), "com.acme.App"},
  };
  for (const auto& c : cases) EXPECT_EQ(identifier_of(c.bytes), c.identifier) << c.name;
}

TEST(PropertyList, ObjectsReachedCountEverySharedReference) {
  // 2^k - 1 arrays are reached from a chain of k levels that each hold the next twice.
  for (std::uint32_t depth : {5u, 10u}) {
    const std::string bytes = testing::binary_plist_chain(depth, 2);
    const std::uint64_t reached = (1ull << (depth + 1)) - 1;
    EXPECT_TRUE(binary_property_list_within(bytes, 256, reached)) << depth;
    EXPECT_FALSE(binary_property_list_within(bytes, 256, reached - 1)) << depth;
  }
}

// Each form of markup is read as libplist reads it: the nesting it builds is the nesting
// counted (each text below is a list libplist reads, two or three deep), and what it never
// reads in a real list is refused.
TEST(PropertyListXml, MarkupIsReadAsTheParserReadsIt) {
  struct Case {
    const char* name;
    std::string xml;
    int depth;  // elements open at the deepest point; 0: refused
  } cases[] = {
      {"quoted /> in a start tag", R"(<plist><array a="/>"><array/></array></plist>)", 2},
      {"quoted > in a start tag", R"(<plist><array><array a="x>y" /></array></plist>)", 2},
      {"quoted > in an end tag", R"(<plist><array><array></array x="><!--"></array></plist><!-- -->)", 3},
      {"quoted text in the document type",
       R"(<!DOCTYPE plist PUBLIC "a><!--" "b"><plist><array><array/></array></plist><!-- -->)", 2},
      {"quoted ?> in an instruction", R"(<?pi "?><!--" ?><plist><array><array/></array></plist><!-- -->)", 2},
      {"a quote in a comment is text", R"(<!-- " --><plist><array><array/></array></plist><!-- " -->)", 2},
      {"a comment that seems closed at once", R"(<plist><array><!--><array> --><array/></array></plist>)", 2},
      {"markup in CDATA", R"(<plist><array><string><![CDATA[<array><array>]]></string></array></plist>)", 3},
      {"an instruction closed at once", R"(<plist><array><?><array><array/></array><? ?></array></plist>)", 3},
      {"the usual prolog", testing::info_plist_xml("com.acme.App"), 3},
      {"an internal subset", R"(<!DOCTYPE plist [ ]><plist><array/></plist>)", 0},
      {"an entity declaration", R"(<plist><!ENTITY x "y"><array/></plist>)", 0},
      {"a quote never closed", R"(<plist><array a="/></array></plist>)", 0},
      {"a comment never closed", R"(<plist><array><!-- </array></plist>)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.depth == 0) {
      EXPECT_FALSE(xml_elements_within(c.xml, 100, 100));
      continue;
    }
    EXPECT_TRUE(xml_elements_within(c.xml, c.depth, 100));
    EXPECT_FALSE(xml_elements_within(c.xml, c.depth - 1, 100));
    plist_t root = nullptr;
    plist_from_xml(c.xml.data(), static_cast<std::uint32_t>(c.xml.size()), &root);
    EXPECT_NE(root, nullptr);
    plist_free(root);
  }
}

// The entity work is what libplist moves: each reference costs the rest of its text, so a
// few in a long text cost as much as many in a short one, and markup ends a text.
TEST(PropertyListXml, EntityWorkGrowsWithCountTimesLength) {
  // 2000 references in 10,000 bytes: the k-th moves 10,000 - 5k bytes.
  const std::string many = testing::entity_xml_plist(2000);
  EXPECT_TRUE(xml_elements_within(many, 8, 8, 10'005'000));
  EXPECT_FALSE(xml_elements_within(many, 8, 8, 10'004'999));
  const std::string one_then_long = "<plist><string>&amp;" + std::string(100'000, 'x') + "</string></plist>";
  EXPECT_FALSE(xml_elements_within(one_then_long, 8, 8, 100'000));
  const std::string split = "<plist><string>&amp;<!-- -->" + std::string(100'000, 'x') + "</string></plist>";
  EXPECT_TRUE(xml_elements_within(split, 8, 8, 100'000));
}

// A shared object counts what libplist builds for it each time it is reached.
TEST(PropertyList, BuildBoundCountsEverySharedReference) {
  const std::string once = testing::binary_plist_shared_string(1, 1 << 20);
  const std::string twice = testing::binary_plist_shared_string(2, 1 << 20);
  EXPECT_TRUE(binary_property_list_within(once, 8, 8, (1 << 20) + 1024));
  EXPECT_FALSE(binary_property_list_within(twice, 8, 8, (1 << 20) + 1024));
  EXPECT_TRUE(binary_property_list_within(twice, 8, 8, (2 << 20) + 1024));
}

// libplist replaces a repeated key by walking the dictionary, so a dictionary may give keys
// again only a few times. A key spelled with references, CDATA or a comment may be any key:
// it counts as given again.
TEST(PropertyListXml, KeysGivenAgainCountHoweverSpelled) {
  auto dict = [](const std::string& first, const std::string& again, int times) {
    std::string out = "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.k.App</string>" + first;
    for (int i = 0; i < times; ++i) out += again;
    return out + "</dict></plist>";
  };
  std::string spaced, many_dicts;
  for (int i = 1; i <= 100; ++i) spaced += "<key>" + std::string(i, ' ') + "a</key><false/>";
  for (int i = 0; i < 100; ++i)
    many_dicts += "<key>d" + std::to_string(i) + "</key><dict><key>a</key><true/><key>a</key><true/></dict>";
  struct Case {
    const char* name;
    std::string xml;
    std::string identifier;
  } cases[] = {
      {"the same key", dict("<key>a</key><true/>", "<key>a</key><false/>", 100), "-"},
      {"by a character reference", dict("<key>a</key><true/>", "<key>&#97;</key><false/>", 100), "-"},
      {"by a reference with leading zeros", dict("<key>a</key><true/>", "<key>&#0097;</key><false/>", 100), "-"},
      {"in CDATA", dict("<key>a</key><true/>", "<key><![CDATA[a]]></key><false/>", 100), "-"},
      {"around a comment", dict("<key>a</key><true/>", "<key>a<!-- x --></key><false/>", 100), "-"},
      {"in a start tag with an attribute", dict("<key>a</key><true/>", "<key x=\"1\">a</key><false/>", 100), "-"},
      {"the same key a few times", dict("<key>a</key><true/>", "<key>a</key><false/>", 3), "com.k.App"},
      // A key is text as written: white space makes another key.
      {"keys differing in white space", dict("<key>a</key><true/>", spaced, 1), "com.k.App"},
      // Each dictionary counts its own keys.
      {"the same key in many dictionaries", dict("", many_dicts, 1), "com.k.App"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(identifier_of(c.xml), c.identifier);
    // What the reader is spared: libplist reads each of these alike.
    plist_t root = nullptr;
    plist_from_xml(c.xml.data(), static_cast<std::uint32_t>(c.xml.size()), &root);
    EXPECT_NE(root, nullptr);
    plist_free(root);
  }
}

// A command keeps what it read by what the lists build, not by their length (a list of a
// few kilobytes may build megabytes), reads each list once and stops parsing past its bound:
// the lists after that read as unreadable.
TEST(PropertyListReadOnce, KeepsAndParsesWithinWhatTheListsBuild) {
  testing::TempDir dir;
  // About 8 MB built from a file of about 2 KB.
  const std::string list = testing::binary_plist_fanned_out({{"CFBundleIdentifier", "com.fan.App"}}, 255, 55);
  constexpr std::uint64_t kBuilt = 255 * 255 * (64 + 55);
  ASSERT_LT(list.size(), 4096u);
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(dir / ("Info" + std::to_string(i) + ".plist"));
    testing::write_file(paths.back(), list);
  }
  // A bound of four such lists, so that the test builds little.
  constexpr std::uint64_t kBound = 4 * kBuilt + kBuilt / 2;
  limit_property_list_work_for_tests(kBound);
  PropertyListReadOnce read_once;
  limit_property_list_work_for_tests(std::nullopt);
  std::vector<bool> first;
  for (const auto& path : paths) first.push_back(read_property_list_file(path, kInfoPlistSizeLimit) != nullptr);
  EXPECT_TRUE(first.front());
  EXPECT_LE(read_once.kept_lists() * kBuilt, kBound);
  EXPECT_LE(static_cast<std::uint64_t>(std::count(first.begin(), first.end(), true)) * kBuilt, kBound);
  // Met again, each answers as it first did: nothing is parsed a second time.
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(read_property_list_file(paths[i], kInfoPlistSizeLimit) != nullptr, first[i]) << i;
}

// A decision must tell a list that says nothing from one that was not read: only a file
// that is not there is absent; what stands there, had whole, and is no list (empty, garbage,
// a folder) says nothing either; one there but refused for a limit or unreadable is not read.
TEST(PropertyListFile, OnlyAMissingListIsAbsent) {
  testing::TempDir dir;
  const std::string info = testing::info_plist_xml("com.acme.App");
  testing::write_file(dir / "good.plist", info);
  testing::write_file(dir / "broken.plist", "<plist><dict><key>CFBundleIdentifier</key>");
  testing::write_file(dir / "empty.plist", "");
  testing::write_file(dir / "garbage.plist", "\x01\xfe not a list at all");
  testing::write_file(dir / "cut.plist", std::string("bplist00") + std::string(40, '\0'));
  testing::write_file(dir / "deep.plist", testing::deep_xml_plist(100000));
  testing::write_file(dir / "long.plist", std::string(kInfoPlistSizeLimit + 1, ' ') + info);
  testing::write_file(dir / "a-file", "x");
  testing::make_dirs(dir / "folder.plist");
  ASSERT_EQ(::mkfifo((dir / "pipe.plist").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.plist").c_str()), 0);
  ASSERT_EQ(::symlink("/Volumes/Gone/App.app", (dir / "gone").c_str()), 0);
  ASSERT_EQ(::symlink("folder.plist", (dir / "linked").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    ListReading reading;
  } cases[] = {
      {"a list", dir / "good.plist", ListReading::read},
      {"no such file", dir / "none.plist", ListReading::absent},
      {"a file on the way", dir / "a-file/Info.plist", ListReading::absent},
      // What a link to a disk not connected leads to was not seen: it may be there.
      {"a link to nothing", dir / "dangling.plist", ListReading::not_read},
      {"in a linked folder that leads nowhere", dir / "gone/Contents/Info.plist", ListReading::not_read},
      {"not in a linked folder that is there", dir / "linked/none.plist", ListReading::absent},
      {"a broken list", dir / "broken.plist", ListReading::no_list},
      {"an empty file", dir / "empty.plist", ListReading::no_list},
      {"garbage", dir / "garbage.plist", ListReading::no_list},
      {"a binary list with nothing in it", dir / "cut.plist", ListReading::no_list},
      {"a list nested past the limit", dir / "deep.plist", ListReading::not_read},
      {"a list past its length limit", dir / "long.plist", ListReading::not_read},
      {"a folder", dir / "folder.plist", ListReading::not_read},
      {"a pipe", dir / "pipe.plist", ListReading::not_read},
  };
  for (const auto& c : cases) {
    PropertyListFile file = read_property_list(c.path, kInfoPlistSizeLimit);
    EXPECT_EQ(file.reading, c.reading) << c.name;
    EXPECT_EQ(file.root != nullptr, c.reading == ListReading::read) << c.name;
  }
  // A list the user may not read, and one in a folder the user may not enter.
  ::chmod(dir.path().c_str(), 0755);
  testing::make_dirs(dir / "closed");
  testing::write_file(dir / "closed/Info.plist", info);
  ::chmod((dir / "good.plist").c_str(), 0600);
  ::chmod((dir / "closed").c_str(), 0700);
  const std::string got = testing::run_unprivileged([&] {
    std::string out;
    for (const char* name : {"good.plist", "closed/Info.plist", "none.plist"})
      out += std::to_string(static_cast<int>(read_property_list(dir / name, kInfoPlistSizeLimit).reading));
    return out;
  });
  EXPECT_EQ(got, "221");  // not read, not read, absent
}

// Once a command has spent its bound the lists it meets are not read; a decision's own
// budget reads them all the same, and leaves the command's bound as it was.
TEST(PropertyListOwnBudget, ReadsWhatTheCommandsBoundNoLongerDoes) {
  testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    paths.push_back(dir / ("Info" + std::to_string(i) + ".plist"));
    testing::write_file(paths.back(), testing::info_plist_xml("com.acme.App" + std::to_string(i)));
  }
  const std::uint64_t one = testing::info_plist_xml("com.acme.App0").size() + 16 * 64;
  limit_property_list_work_for_tests(2 * one);
  PropertyListReadOnce read_once;
  limit_property_list_work_for_tests(std::nullopt);
  std::vector<ListReading> first;
  for (const auto& path : paths) first.push_back(read_property_list(path, kInfoPlistSizeLimit).reading);
  ASSERT_EQ(first.front(), ListReading::read);
  ASSERT_EQ(first.back(), ListReading::not_read);
  EXPECT_FALSE(property_list_work_left());
  {
    PropertyListOwnBudget own;
    EXPECT_TRUE(property_list_work_left());
    EXPECT_EQ(read_property_list(paths.back(), kInfoPlistSizeLimit).reading, ListReading::read);
  }
  EXPECT_FALSE(property_list_work_left());
  EXPECT_EQ(read_property_list(paths.back(), kInfoPlistSizeLimit).reading, ListReading::not_read);
}

}  // namespace
}  // namespace nimbra

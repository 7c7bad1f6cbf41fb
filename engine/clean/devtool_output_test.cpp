/*
 * Checks the tool readers on recorded outputs under testdata and on hand-written edge cases: size
 * words, the simulator device list, brew's dry and real cleanup runs, and docker df rows with
 * their saturating sum.
 */
#include "engine/clean/devtool_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "base/testing/fixture.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

std::string testdata(std::string_view rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/clean/testdata/" + std::string(rel));
}

// The recorded runtime array wrapped into the document simctl prints.
std::string simctl_document() {
  // The recorded file holds only a runtime entry, perhaps with a trailing comma. It is trimmed and
  // wrapped in the devices object simctl prints.
  std::string fragment(trim(testdata("xcrun_simctl/list-j-ios16-runtime-devices-unavailable-fragment.txt")));
  if (fragment.ends_with(",")) fragment.pop_back();
  return "{\"devices\": {" + fragment + "}}";
}

TEST(SizeText, ReadsTheToolsUnits) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  // Only the first word is read, so "2.1GB of disk space" is 2.1GB. A second dot, a sign or an
  // exponent makes the number unreadable.
  const Case cases[] = {
      {"1.5GB", 1'500'000'000},
      {"12kB", 12'000},
      {"0B", 0},
      {"780MB", 780'000'000},
      {"2.1GB of disk space", 2'100'000'000},
      {"  158.5MB", 158'500'000},
      {"1TB", 1'000'000'000'000},
      {"0.5B", 1},   // halves away from zero
      {"1.4B", 1},
      {".5KB", 500},
      {"100", std::nullopt},  // a bare number has no unit
      {"1.2GiB", std::nullopt},
      {"12KiB", std::nullopt},
      {"GB", std::nullopt},
      {"1.2.3MB", std::nullopt},
      {"-5MB", std::nullopt},
      {"1e3MB", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      // Far beyond 64 bits: held at the largest count, never wrapped.
      {"99999999999999999999999999TB", kMax},
      {"18446744073709551616B", kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_size_text(c.text), c.bytes) << c.text;
}

TEST(SimctlOutput, ListsUnavailableDevicesWithTheirRuntimeLabel) {
  auto listed = parse_simctl_unavailable(simctl_document());
  ASSERT_TRUE(listed);
  const auto& devices = *listed;
  // The recorded runtime has five unavailable devices, each labelled with the last part of the
  // runtime identifier.
  ASSERT_EQ(devices.size(), 5u);
  EXPECT_EQ(devices[0].udid, "B1CD8B99-16E1-4841-BA5F-7C38776E41F6");
  EXPECT_EQ(devices[0].line, "iPhone 13 (iOS 16 0)");
  EXPECT_EQ(devices[4].line, "iPhone 14 Pro Max (iOS 16 0)");
}

TEST(SimctlOutput, SkipsDevicesThatAreAvailableOrUnnamedAndOrdersRuntimes) {
  // The iOS key sorts before the watchOS key in byte order. The "odd" key holds an object rather
  // than a list, so it adds nothing.
  const char* doc = R"({"devices": {
    "com.apple.CoreSimulator.SimRuntime.watchOS-9-1": [{"udid": "W1", "isAvailable": false, "name": "Watch"}],
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
      {"udid": "A", "isAvailable": true, "name": "ok"},
      {"udid": "B", "name": "no flag"},
      {"isAvailable": false, "name": "no udid"},
      {"udid": "", "isAvailable": false},
      {"udid": 7, "isAvailable": false},
      {"udid": "C", "isAvailable": "false"},
      {"udid": "D", "isAvailable": false},
      {"udid": "E", "isAvailable": false, "name": 5},
      "not an object"
    ],
    "odd": {"udid": "X"}
  }})";
  auto listed = parse_simctl_unavailable(doc);
  ASSERT_TRUE(listed);
  const auto& devices = *listed;
  // Of the iOS entries, only D and E have the boolean false and a non-empty string udid. Both show
  // as "?" because neither has a string name, and the watchOS device follows them.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].udid, "D");
  EXPECT_EQ(devices[0].line, "? (iOS 17 2)");
  EXPECT_EQ(devices[1].udid, "E");
  EXPECT_EQ(devices[2].line, "Watch (watchOS 9 1)");
  // simctl with nothing to list still prints its devices object; anything else is no answer.
  EXPECT_EQ(parse_simctl_unavailable("{\n  \"devices\" : {\n\n  }\n}\n").value().size(), 0u);
  for (const char* bad : {"", "not json", "[]", R"({"devices": []})", R"({"other": {}})"})
    EXPECT_FALSE(parse_simctl_unavailable(bad)) << bad;
}

TEST(BrewOutput, ReadsNamesAndTheSizeItWouldFree) {
  // The recorded dry run has one removal, whose last component is 4.0.6, and a 158.5MB size line.
  BrewCleanup recorded = parse_brew_cleanup(testdata("brew/cleanup-dry-run-portable-ruby-applesilicon.txt"));
  EXPECT_EQ(recorded.names, std::vector<std::string>{"4.0.6"});
  EXPECT_EQ(recorded.free_bytes, 158'500'000u);

  // The real run says "has freed": no preview size; folder lines keep the folder's name.
  BrewCleanup real = parse_brew_cleanup(testdata("brew/cleanup-real-run-intel-has-freed.txt"));
  EXPECT_TRUE(real.names.empty());
  EXPECT_EQ(real.free_bytes, std::nullopt);

  BrewCleanup mixed = parse_brew_cleanup(
      "  Would remove: /Users/me/Library/Caches/Homebrew/downloads/ (12 files, 3MB)\n"
      "Would remove: wget--1.21.bottle.tar.gz\n"
      "Would remove (empty directory): /opt/homebrew/etc/x\n"
      "==> This operation would free approximately 1.5GB of disk space.\n"
      "==> This operation would free approximately 9GB of disk space.\n");
  // The downloads folder keeps its name once the trailing slash and note are cut. The
  // empty-directory line names nothing, and the first size line wins over the second.
  EXPECT_EQ(mixed.names, (std::vector<std::string>{"downloads", "wget--1.21.bottle.tar.gz"}));
  EXPECT_EQ(mixed.free_bytes, 1'500'000'000u);
  EXPECT_TRUE(recorded.readable);
  EXPECT_TRUE(real.readable);
  EXPECT_TRUE(mixed.readable);
  EXPECT_TRUE(parse_brew_cleanup(testdata("brew/bundle-cleanup-dryrun-empty-directory-lines.txt")).readable);
  // Nothing to clean prints nothing; text with no line of brew's own is no answer.
  for (const char* text : {"", "\n  \n", "Warning: Skipping x: most recent version 2 not installed\n"})
    EXPECT_TRUE(parse_brew_cleanup(text).readable) << text;
  // "Would" alone lacks the space the prefix needs, and the JSON and binary bytes contain no brew
  // line, so none of these is readable.
  for (const char* text : {"garbage\n", "{\"casks\":[]}", "Would\n", "\x01\xfe\n"})
    EXPECT_FALSE(parse_brew_cleanup(text).readable) << text;
  // The first size line counts even when it cannot be read.
  EXPECT_EQ(parse_brew_cleanup("would free approximately lots\nwould free approximately 1GB\n").free_bytes,
            std::nullopt);
}

TEST(DockerDfOutput, SumsReclaimableSpaceOfAllButVolumes) {
  // The Build Cache row's empty reclaimable field reads as 0B, and the last two lines have fewer
  // than three fields.
  DockerDf df = parse_docker_df(
      "Images\t22.21GB\t17.07GB (76%)\n"
      "Containers\t6.743GB\t6.743GB (100%)\n"
      "Local Volumes\t417MB\t417MB (100%)\n"
      "Build Cache\t0B\t\tend\n"
      "\n"
      "broken line without tabs\n"
      "Two\tfields\n");
  EXPECT_EQ(df.lines, (std::vector<std::string>{"Images: 22.21GB (17.07GB recuperável)",
                                                "Containers: 6.743GB (6.743GB recuperável)",
                                                "Local Volumes: 417MB (417MB recuperável)",
                                                "Build Cache: 0B (0B recuperável)"}));
  // Volumes are listed but left out of the sum: 17.07GB plus 6.743GB.
  EXPECT_EQ(df.reclaimable, 17'070'000'000u + 6'743'000'000u);
  // Two rows of 99999999999999TB overflow the sum, which holds at the largest count.
  EXPECT_EQ(parse_docker_df("Images\t1B\t99999999999999TB\nContainers\t1B\t99999999999999TB\n").reclaimable,
            std::numeric_limits<std::uint64_t>::max());
  // Rows whose sizes are no sizes are not docker's table: nothing to count, nothing to offer.
  for (const char* garbage : {"<html>\tproxy\terror</html>\n", "Images\tmany\t1GB\n", "Images\t1GB\tsome\n", "\t1GB\t1GB\n"})
    EXPECT_TRUE(parse_docker_df(garbage).lines.empty()) << garbage;
}

}  // namespace
}  // namespace nimbra

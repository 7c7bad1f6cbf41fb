/*
 * Checks read_backup_info on XML records wrapped by xml_plist, on a binary record built through
 * libplist's C interface, and on inputs that must give nothing or must not be fatal:
 * non-dictionaries, wrong value types, an oversized fan-out and a NUL inside a string.
 * Expectations compare whole BackupInfo values, so a field that is filled when it should stay
 * empty fails the test too.
 */
#include "engine/analysis/backup_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/property_list_fixtures.h"

namespace nimbra {
namespace {

// The body goes inside one top-level dict, so every record built here passes the dictionary check
// and only its keys vary.
std::string xml_plist(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" + body + "</dict></plist>";
}

TEST(BackupInfo, ReadsTheDeviceFieldsFromXml) {
  auto info = read_backup_info(xml_plist(R"(
    <key>Device Name</key><string>iPhone de Ana</string>
    <key>Display Name</key><string>Ana</string>
    <key>Product Type</key><string>iPhone12,1</string>
    <key>Product Version</key><string>17.6.1</string>
    <key>Last Backup Date</key><date>2024-01-02T03:04:05Z</date>)"));
  ASSERT_TRUE(info);
  // Device Name wins over Display Name; 2024-01-02T03:04:05Z is 1704067200 for the first of
  // January plus 86400 + 10800 + 245 seconds, giving 1704164645.
  EXPECT_EQ(*info, (BackupInfo{"iPhone de Ana", "iPhone12,1", "17.6.1", 1704164645}));
}

TEST(BackupInfo, FallsBackAndLeavesWrongTypesOut) {
  struct Case {
    std::string body;
    BackupInfo expected;
    const char* why;
  };
  // Every case must still give a result: a wrong type or a missing key only leaves its own field
  // empty. The 1969 date sums to -1 and is clamped to 0; the 2001 epoch itself gives exactly
  // 978307200.
  const Case cases[] = {
      {"<key>Display Name</key><string>Ana</string>", {"Ana", {}, {}, {}}, "display name when no device name"},
      {"<key>Device Name</key><integer>3</integer><key>Display Name</key><string>Ana</string>",
       {"Ana", {}, {}, {}}, "a device name that is no text"},
      {"<key>Product Type</key><true/><key>Last Backup Date</key><string>2024-01-01</string>",
       {}, "no text, no date"},
      {"<key>Last Backup Date</key><date>1969-12-31T23:59:59Z</date>", {{}, {}, {}, 0}, "before 1970 is 0"},
      {"<key>Last Backup Date</key><date>2001-01-01T00:00:00Z</date>", {{}, {}, {}, 978307200}, "the plist epoch"},
      {"", {}, "an empty dictionary"},
  };
  for (const auto& c : cases) {
    auto info = read_backup_info(xml_plist(c.body));
    ASSERT_TRUE(info) << c.why;
    EXPECT_EQ(*info, c.expected) << c.why;
  }
}

TEST(BackupInfo, ReadsBinaryPropertyLists) {
  // Built with the C interface: this version's C++ date constructor leaves the value unset.
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Device Name", plist_new_string("iPad"));
  plist_dict_set_item(dict, "Product Version", plist_new_string("16.0"));
  plist_dict_set_item(dict, "Last Backup Date", plist_new_date(100, 0));  // 100 s after 2001-01-01
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(dict, &bin, &length);
  plist_free(dict);
  ASSERT_NE(bin, nullptr);
  const std::string bytes(bin, length);
  std::free(bin);
  auto info = read_backup_info(bytes);
  ASSERT_TRUE(info);
  // 100 seconds after the 2001 epoch: 978307200 + 100.
  EXPECT_EQ(*info, (BackupInfo{"iPad", {}, "16.0", 978307300}));
}

// The library's C++ wrappers abort on such a text; through the C interface it is either read or
// refused, never fatal (the fuzz input that found it is replayed by fuzz_replay.backup_info).
TEST(BackupInfo, ATextHoldingANulCharacterIsNotFatal) {
  auto info = read_backup_info(xml_plist(
      "<key>Device Name</key><string>a&#0;b</string><key>Product Version</key><string>16.0</string>"));
  // Either outcome is accepted; only when a result comes back must the other field have been read.
  if (info) {
    EXPECT_EQ(info->ios_version, std::optional<std::string>("16.0"));
  }
}

// A record is read within what a real one builds, and what it names stays short.
TEST(BackupInfo, RecordsAreReadWithinWhatARealOneHolds) {
  // 2 KB making libplist build 255 * 255 texts of 300 bytes: 23 MB.
  EXPECT_FALSE(read_backup_info(testing::binary_plist_fanned_out({{"Device Name", "Fan"}}, 255, 300)));
  // With a fan-out of 16 the same shape stays under kBackupInfoSizeLimit and is read.
  EXPECT_EQ(read_backup_info(testing::binary_plist_fanned_out({{"Device Name", "Fan"}}, 16, 300))->device_name, "Fan");
  auto info = read_backup_info(xml_plist("<key>Device Name</key><string>" + std::string(1 << 20, 'n') +
                                         "</string><key>Product Version</key><string>17.6.1</string>"));
  ASSERT_TRUE(info && info->device_name);
  // The 1 MB name is cut to at most kBackupTextLimit bytes, keeps its start, and does not stop the
  // next key being read.
  EXPECT_LE(info->device_name->size(), kBackupTextLimit);
  EXPECT_TRUE(info->device_name->starts_with("nnnn"));
  EXPECT_EQ(info->ios_version, "17.6.1");
}

TEST(BackupInfo, AnythingButADictionaryIsNothing) {
  // The empty string is refused before parsing; the others either fail to parse or have a top that
  // is not a dictionary, including an XML record cut off after 150 characters.
  for (std::string bytes : {std::string(), std::string("not a plist"), std::string("bplist00garbage"),
                            std::string(R"(<plist version="1.0"><array><string>a</string></array></plist>)"),
                            std::string(R"(<plist version="1.0"><string>a</string></plist>)"),
                            xml_plist("<key>Device Name</key>").substr(0, 150)})
    EXPECT_FALSE(read_backup_info(bytes)) << bytes;
}

}  // namespace
}  // namespace nimbra

#include "engine/system/local_snapshots.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/system/testdata/" + rel);
}

using K = SnapshotKind;

TEST(ParseSnapshotLine, Table) {
  struct Case {
    std::string line;
    std::optional<LocalSnapshot> want;
  };
  const Case cases[] = {
      {"com.apple.TimeMachine.2024-03-05-141530.local", LocalSnapshot{"com.apple.TimeMachine.2024-03-05-141530.local", K::TimeMachine, "2024-03-05T14:15:30"}},
      {"com.apple.TimeMachine.2024-03-05-141530.interim", LocalSnapshot{"com.apple.TimeMachine.2024-03-05-141530.interim", K::TimeMachine, "2024-03-05T14:15:30"}},
      {"  com.apple.TimeMachine.2024-03-05-141530.local.local\r", LocalSnapshot{"com.apple.TimeMachine.2024-03-05-141530.local.local", K::TimeMachine, "2024-03-05T14:15:30"}},
      {"com.apple.TimeMachine.2024-03-05-141530", LocalSnapshot{"com.apple.TimeMachine.2024-03-05-141530", K::TimeMachine, "2024-03-05T14:15:30"}},
      // "(dataless)" is the snapshot's status: name, kind and date read without it.
      {"com.apple.TimeMachine.2017-12-23-090037 (dataless)", LocalSnapshot{"com.apple.TimeMachine.2017-12-23-090037", K::TimeMachine, "2017-12-23T09:00:37"}},
      {"com.apple.TimeMachine.2023-05-29-001751.local (dataless)", LocalSnapshot{"com.apple.TimeMachine.2023-05-29-001751.local", K::TimeMachine, "2023-05-29T00:17:51"}},
      {"com.apple.TimeMachine.2023-05-29-001751.local\t(dataless)  ", LocalSnapshot{"com.apple.TimeMachine.2023-05-29-001751.local", K::TimeMachine, "2023-05-29T00:17:51"}},
      {"com.apple.TimeMachine.2023-05-29-001751.local(dataless)", LocalSnapshot{"com.apple.TimeMachine.2023-05-29-001751.local(dataless)", K::TimeMachine, std::nullopt}},
      {"com.apple.TimeMachine.2024-3-5-141530.local", LocalSnapshot{"com.apple.TimeMachine.2024-3-5-141530.local", K::TimeMachine, std::nullopt}},
      {"com.apple.TimeMachine.2024-03-05_141530.local", LocalSnapshot{"com.apple.TimeMachine.2024-03-05_141530.local", K::TimeMachine, std::nullopt}},
      {"com.apple.TimeMachine.2024-03-05-1415x0.local", LocalSnapshot{"com.apple.TimeMachine.2024-03-05-1415x0.local", K::TimeMachine, std::nullopt}},
      {"com.apple.os.update-7C8F3E2A1B5D4C6E", LocalSnapshot{"com.apple.os.update-7C8F3E2A1B5D4C6E", K::OsUpdate, std::nullopt}},
      {"com.apple.os.update-", LocalSnapshot{"com.apple.os.update-", K::OsUpdate, std::nullopt}},
      {"com.apple.TimeMachine.", LocalSnapshot{"com.apple.TimeMachine.", K::TimeMachine, std::nullopt}},  // no stamp
      {"com.apple.asr.12345", LocalSnapshot{"com.apple.asr.12345", K::Other, std::nullopt}},
      {"com.apple.", LocalSnapshot{"com.apple.", K::Other, std::nullopt}},
      {"Snapshots for disk /:", std::nullopt},
      {"Snapshots for volume group containing disk /:", std::nullopt},
      {"com.apple", std::nullopt},
      {"(dataless)", std::nullopt},
      {"", std::nullopt},
      {"org.example.snapshot-2024", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_snapshot_line(c.line), c.want) << c.line;
}

TEST(ParseSnapshotListing, RecordedOutputs) {
  auto header = parse_snapshot_listing(testdata("tmutil/header-form-one-snapshot.txt"));
  EXPECT_EQ(header, (std::vector<LocalSnapshot>{
                        {"com.apple.TimeMachine.2023-05-29-001751.local", K::TimeMachine, "2023-05-29T00:17:51"}}));
  auto dataless = parse_snapshot_listing(testdata("tmutil/highsierra-noheader-dataless-partial.txt"));
  EXPECT_EQ(dataless, (std::vector<LocalSnapshot>{
                          {"com.apple.TimeMachine.2017-12-23-090037", K::TimeMachine, "2017-12-23T09:00:37"}}));
}

TEST(ParseSnapshotListing, NewestFirstThenNamesThenUndated) {
  auto list = parse_snapshot_listing(
      "Snapshots for volume group containing disk /:\n"
      "com.apple.os.update-B\n"
      "com.apple.TimeMachine.2024-03-05-141530.local\n"
      "com.apple.TimeMachine.2024-03-06-090000.local (dataless)\n"
      "com.apple.os.update-A\n"
      "com.apple.TimeMachine.2024-03-05-141530.interim\n"
      "com.apple.TimeMachine.weird\n"
      "\n");
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "com.apple.TimeMachine.2024-03-06-090000.local",
                       "com.apple.TimeMachine.2024-03-05-141530.interim",  // same date: by name
                       "com.apple.TimeMachine.2024-03-05-141530.local",
                       "com.apple.TimeMachine.weird",  // undated, by name ("T" < "o")
                       "com.apple.os.update-A",
                       "com.apple.os.update-B",
                   }));
  // Invalid UTF-8 is replaced, not dropped.
  auto odd = parse_snapshot_listing("com.apple.\xff\xfe-odd\n");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].name, "com.apple.\xEF\xBF\xBD\xEF\xBF\xBD-odd");
}

TEST(ListSnapshotsWorker, RunsTmutilAndReportsFailureAsUnavailable) {
  {
    testing::StandInTools tools;  // no tmutil at all
    SnapshotList list = list_snapshots_worker();
    EXPECT_FALSE(list.available);
    EXPECT_EQ(to_json_text(to_json(list)), R"({"available":false,"snapshots":[]})");
  }
  {
    testing::StandInTools tools;
    tools.add(tools::tmutil, "com.apple.TimeMachine.2024-03-05-141530.local\n", 1, "Failed to mount\n");
    EXPECT_EQ(to_json_text(to_json(list_snapshots_worker())), R"({"available":false,"snapshots":[]})");
  }
  {
    testing::StandInTools tools;
    tools.add(tools::tmutil, testdata("tmutil/header-form-one-snapshot.txt") + "com.apple.os.update-X\n");
    EXPECT_EQ(to_json_text(to_json(list_snapshots_worker())),
              R"({"available":true,"snapshots":[{"name":"com.apple.TimeMachine.2023-05-29-001751.local",)"
              R"("kind":"time_machine","date":"2023-05-29T00:17:51"},)"
              R"({"name":"com.apple.os.update-X","kind":"os_update","date":null}]})");
    EXPECT_EQ(tools.calls(tools::tmutil), std::vector<std::string>{"listlocalsnapshots\t/\t"});
  }
}

}  // namespace
}  // namespace nimbra

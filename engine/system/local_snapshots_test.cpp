/*
 * Tests the tmutil snapshot parsing and the worker that runs it. A table checks single lines for
 * name, kind and date, including the dataless mark and malformed stamps. Listing tests cover
 * recorded tmutil outputs, the newest-first order, invalid UTF-8, and lines that name no snapshot.
 * Worker tests give tmutil through the testing fixture as absent, failing, hanging or answering,
 * and check the JSON text and the arguments it was called with.
 */
#include "engine/system/local_snapshots.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing/fixture.h"
#include "engine/core/runner.h"

namespace nimbra {
namespace {

// Fixtures are read from NIMBRA_SOURCE_DIR, or from paths relative to the current directory when
// that is unset, so runs started elsewhere need the variable.
std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/system/testdata/" + rel);
}

using K = SnapshotKind;

TEST(ParseSnapshotLine, Table) {
  const std::string tm = "com.apple.TimeMachine.";
  struct Case {
    std::string line;
    std::optional<LocalSnapshot> want;
  };
  // Takes the date as an optional string so a table entry can give a literal or std::nullopt.
  auto snap = [](std::string name, K kind, std::optional<std::string> date) {
    return std::optional<LocalSnapshot>(LocalSnapshot{std::move(name), kind, std::move(date)});
  };
  // Malformed stamps keep their name and Time Machine kind but get no date: "2024-3-5-141530"
  // fails the 17-character length, "_" fails the dash check, "x" fails the digit check, and the
  // bare prefix has no stamp at all.
  const Case cases[] = {
      {tm + "2024-03-05-141530.local", snap(tm + "2024-03-05-141530.local", K::TimeMachine, "2024-03-05T14:15:30")},
      {tm + "2024-03-05-141530.interim", snap(tm + "2024-03-05-141530.interim", K::TimeMachine, "2024-03-05T14:15:30")},
      {"  " + tm + "2024-03-05-141530.local.local\r",
       snap(tm + "2024-03-05-141530.local.local", K::TimeMachine, "2024-03-05T14:15:30")},
      {tm + "2024-03-05-141530", snap(tm + "2024-03-05-141530", K::TimeMachine, "2024-03-05T14:15:30")},
      // "(dataless)" is the snapshot's status: name, kind and date read without it.
      {tm + "2017-12-23-090037 (dataless)", snap(tm + "2017-12-23-090037", K::TimeMachine, "2017-12-23T09:00:37")},
      {tm + "2023-05-29-001751.local (dataless)",
       snap(tm + "2023-05-29-001751.local", K::TimeMachine, "2023-05-29T00:17:51")},
      {tm + "2023-05-29-001751.local\t(dataless)  ",
       snap(tm + "2023-05-29-001751.local", K::TimeMachine, "2023-05-29T00:17:51")},
      {tm + "2023-05-29-001751.local(dataless)",  // not a separate word: part of an odd name
       snap(tm + "2023-05-29-001751.local(dataless)", K::TimeMachine, std::nullopt)},
      {tm + "2024-3-5-141530.local", snap(tm + "2024-3-5-141530.local", K::TimeMachine, std::nullopt)},
      {tm + "2024-03-05_141530.local", snap(tm + "2024-03-05_141530.local", K::TimeMachine, std::nullopt)},
      {tm + "2024-03-05-1415x0.local", snap(tm + "2024-03-05-1415x0.local", K::TimeMachine, std::nullopt)},
      {tm, snap(tm, K::TimeMachine, std::nullopt)},  // no stamp
      {"com.apple.os.update-7C8F3E2A1B5D4C6E", snap("com.apple.os.update-7C8F3E2A1B5D4C6E", K::OsUpdate, std::nullopt)},
      {"com.apple.os.update-", snap("com.apple.os.update-", K::OsUpdate, std::nullopt)},
      {"com.apple.asr.12345", snap("com.apple.asr.12345", K::Other, std::nullopt)},
      {"com.apple.", snap("com.apple.", K::Other, std::nullopt)},
      {"Snapshots for disk /:", std::nullopt},
      {"Snapshots for volume group containing disk /:", std::nullopt},
      {"com.apple", std::nullopt},
      {"(dataless)", std::nullopt},
      {"", std::nullopt},
      {"org.example.snapshot-2024", std::nullopt},
  };
  // Compares whole optionals through LocalSnapshot's defaulted ==, so name, kind and date must all
  // match and a line with no result must give nothing.
  for (const auto& c : cases) EXPECT_EQ(parse_snapshot_line(c.line), c.want) << c.line;
}

// Each recorded file, one in header form and one with no header and a dataless mark, yields
// exactly one snapshot.
TEST(ParseSnapshotListing, RecordedOutputs) {
  auto header = parse_snapshot_listing(testdata("tmutil/header-form-one-snapshot.txt"));
  EXPECT_EQ(header, (std::vector<LocalSnapshot>{
                        {"com.apple.TimeMachine.2023-05-29-001751.local", K::TimeMachine, "2023-05-29T00:17:51"}}));
  auto dataless = parse_snapshot_listing(testdata("tmutil/highsierra-noheader-dataless-partial.txt"));
  EXPECT_EQ(dataless, (std::vector<LocalSnapshot>{
                          {"com.apple.TimeMachine.2017-12-23-090037", K::TimeMachine, "2017-12-23T09:00:37"}}));
}

TEST(ParseSnapshotListing, NewestFirstThenNamesThenUndated) {
  // The header and the trailing blank line are dropped, and the "(dataless)" mark is removed from
  // the 2024-03-06 name before sorting.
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
  // Traced through the sort: the single 2024-03-06 date leads, the two 2024-03-05 snapshots tie on
  // date and fall back to name order, and the three undated ones come last in name order.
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

// Lines that name no snapshot are skipped whatever they say: a tool that ran and succeeded
// has answered, and with no snapshot name its answer is an empty list.
TEST(ParseSnapshotListing, OutputWithNoSnapshotNameIsAnEmptyListing) {
  // None of these has a line of at least 10 characters starting "com.apple.", so each yields an
  // empty list: "com.apple" is one short and the invalid bytes are replaced, not matched.
  for (const char* none : {"", "\n", "Snapshots for disk /:\n", "Snapshots for volume group containing disk /:\n\n",
                           "Snapshots for disk /:\nNo snapshots found\n", "garbage\n", "Snapshots for disk /:\nError: something\n",
                           "\x01\xfe\n", "com.apple\n", "Snapshots\n"})
    EXPECT_EQ(parse_snapshot_listing(none), std::vector<LocalSnapshot>{}) << none;
}

TEST(ParseSnapshotListing, LinesThatAreNoSnapshotNameAreSkippedBesideRealOnes) {
  // Short lines and lines not starting "com.apple." are passed over, as the header is; the
  // snapshots around them are still listed.
  const std::string tm = "com.apple.TimeMachine.2024-03-05-141530.local";
  // Each output puts the one snapshot beside lines the parser rejects, before it, after it or
  // both, and expects the same single result.
  const std::string cases[] = {
      tm + "\nSnapshots\n",
      "Snapshots for disk /:\n" + tm + "\nNOTE: 1 snapshot is being deleted\n",
      "short\n" + tm + "\n",
      "\x01\xfe\n" + tm + "\n",
      "org.example.snapshot-2024\n" + tm + "\n\n",
  };
  for (const auto& output : cases) {
    EXPECT_EQ(parse_snapshot_listing(output), (std::vector<LocalSnapshot>{{tm, K::TimeMachine, "2024-03-05T14:15:30"}})) << output;
  }
}

TEST(ListSnapshotsWorker, RunsTmutilAndReportsFailureAsUnavailableNamingTmutil) {
  {
    // No tmutil is added, so program_absent holds and the JSON shows null failure and error.
    testing::StandInTools tools;  // no tmutil at all: not installed, no failure
    SnapshotList list = list_snapshots_worker();
    EXPECT_FALSE(list.available);
    EXPECT_EQ(to_json_text(to_json(list)), R"({"available":false,"snapshots":[],"failure":null,"error":null})");
  }
  {
    testing::StandInTools tools;
    // The failing tmutil also prints a snapshot name on stdout, and the expected empty list shows
    // that a failed run's output is never parsed.
    tools.add(tools::tmutil, "com.apple.TimeMachine.2024-03-05-141530.local\n", 1, "Failed to mount\n");
    EXPECT_EQ(to_json_text(to_json(list_snapshots_worker())),
              R"({"available":false,"snapshots":[],"failure":{"kind":"tool_failed","tool":"tmutil"},)"
              R"("error":"tmutil listlocalsnapshots: exit status: 1: Failed to mount"})");
  }
  {
    testing::StandInTools tools;  // a tmutil that never answers
    tools.add_hanging(tools::tmutil);
    // A 300 ms cap makes the hanging tmutil time out quickly, and it is reset to nullopt straight
    // after the call so later runs use the normal limit.
    cap_time_limit_for_tests(system_path(tools::tmutil), std::chrono::milliseconds(300));
    SnapshotList list = list_snapshots_worker();
    cap_time_limit_for_tests(system_path(tools::tmutil), std::nullopt);
    // The error joins the tool, the subcommand and the runner's timeout text, and the failure kind
    // is timed_out rather than tool_failed.
    EXPECT_EQ(to_json_text(to_json(list)),
              R"({"available":false,"snapshots":[],"failure":{"kind":"timed_out","tool":"tmutil"},)"
              R"("error":"tmutil listlocalsnapshots: sem resposta em 0s"})");
  }
  {
    testing::StandInTools tools;  // tmutil's own words for none: an empty list, read
    // tmutil's own "No snapshots found" answer counts as a successful listing: available true with
    // an empty list.
    tools.add(tools::tmutil, "Snapshots for disk /:\nNo snapshots found\n");
    EXPECT_EQ(to_json_text(to_json(list_snapshots_worker())),
              R"({"available":true,"snapshots":[],"failure":null,"error":null})");
  }
  {
    testing::StandInTools tools;  // a line that is no snapshot name beside real ones
    // The "warning: odd" line is skipped and the os.update snapshot beside it is still listed.
    tools.add(tools::tmutil, "Snapshots for disk /:\ncom.apple.os.update-X\nwarning: odd\n");
    EXPECT_EQ(to_json_text(to_json(list_snapshots_worker())),
              R"({"available":true,"snapshots":[{"name":"com.apple.os.update-X","kind":"os_update","date":null}],)"
              R"("failure":null,"error":null})");
  }
  {
    testing::StandInTools tools;
    // The recorded listing plus one appended update snapshot checks that the dated Time Machine
    // entry comes before the undated one.
    tools.add(tools::tmutil, testdata("tmutil/header-form-one-snapshot.txt") + "com.apple.os.update-X\n");
    EXPECT_EQ(to_json_text(to_json(list_snapshots_worker())),
              R"({"available":true,"snapshots":[{"name":"com.apple.TimeMachine.2023-05-29-001751.local",)"
              R"("kind":"time_machine","date":"2023-05-29T00:17:51"},)"
              R"({"name":"com.apple.os.update-X","kind":"os_update","date":null}],"failure":null,"error":null})");
    // The recorded call shows tmutil ran exactly once, with its arguments joined by tabs in the
    // fixture's call format.
    EXPECT_EQ(tools.calls(tools::tmutil), std::vector<std::string>{"listlocalsnapshots\t/\t"});
  }
}

}  // namespace
}  // namespace nimbra

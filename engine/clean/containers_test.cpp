/*
 * Exercises the container readers on recorded files under testdata and on hand-written text, then
 * the calls that run the tool, against scripts StandInTools installs at the fixed install
 * locations. The recorded calls, each argument followed by a tab, show which commands ran and in
 * what order. The stale tests follow one path: ps lists exited ids and sizes, inspect adds finish
 * times for those ids, join_stale_listing pairs them, and list_stale_containers keeps the
 * hexadecimal ids old enough and sums their sizes.
 */
#include "engine/clean/containers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::StandInTools;
using testing::TempDir;
using testing::write_file;

// Reads a recorded output under engine/clean/testdata in NIMBRA_SOURCE_DIR; without that variable
// the path is relative to the working directory.
std::string testdata(std::string_view rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return read_file(std::string(src ? src : ".") + "/engine/clean/testdata/" + std::string(rel));
}

TEST(DockerSize, ParsesTheToolsUnits) {
  struct Case {
    const char* text;
    std::uint64_t bytes;
  };
  // Unlike parse_size_text, this reader takes "i" units as 1000-based, reads a bare number as
  // bytes, accepts an exponent and answers 0 instead of nothing. Surrounding spaces are allowed,
  // but a trailing note gives 0, and 99999999999GB holds at the largest count.
  const Case cases[] = {
      {"1.5GB", 1'500'000'000}, {"1.5GiB", 1'500'000'000}, {"512kB", 512'000}, {"512KB", 512'000},
      {"3KiB", 3'000},          {"2MiB", 2'000'000},       {"60.85MB", 60'850'000}, {"12B", 12},
      {"12b", 12},              {"0B", 0},                 {"0b", 0},           {"0", 0},
      {"123", 123},             {"", 0},                   {"  7MB ", 7'000'000}, {"12.3kB (note)", 0},
      {"GB", 0},                {"abcMB", 0},              {"1e3B", 1'000},     {"99999999999GB", 18446744073709551615ull},
      // Never a sign, not-a-number or infinity.
      {"nanGB", 0},             {"NaNMB", 0},              {"infGB", 0},        {"infinityB", 0},
      {"-5GB", 0},              {"-0.5MB", 0},             {"+5MB", 0},         {"nan", 0},
      {"inf", 0},               {"-1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_docker_size(c.text), c.bytes) << c.text;
}

TEST(DockerBuildCache, TakesTheLastSizeOfTheBuildCacheLine) {
  EXPECT_EQ(parse_build_cache(testdata("docker/system-df-build-cache-20.txt")).bytes, 14'000'000u);
  EXPECT_EQ(parse_build_cache(testdata("docker/system-df-build-cache-20.txt")).count, 1u);
  // A df listing with no build-cache row leaves both bytes and count at zero.
  DockerUsage none = parse_build_cache(testdata("docker/system-df-stopped-containers-no-cache.txt"));
  EXPECT_EQ(none.bytes, 0u);
  EXPECT_EQ(none.count, 0u);
  // A line with four pieces or fewer is passed over; the next matching one is used.
  EXPECT_EQ(parse_build_cache("Build Cache 2MB\nbuild-cache  3  0  5MB  4MB\n").bytes, 4'000'000u);
  EXPECT_EQ(parse_build_cache("nothing here\n").bytes, 0u);
}

TEST(DockerDanglingImages, CountsLinesAndSumsSizes) {
  // Three non-blank lines count as three images, though the last has no size and adds nothing:
  // 1.5GB plus 12MB is 1,512,000,000 bytes.
  DockerUsage u = parse_dangling_images("a1b2 1.5GB\n\n  c3d4 12MB  \ne5f6\n");
  EXPECT_EQ(u.count, 3u);
  EXPECT_EQ(u.bytes, 1'512'000'000u);
}

TEST(DockerFinish, NormalisesTheToolsTimeForms) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> secs;
  };
  // The spaced form with its zone words and the T...Z form read to the same second, with fractions
  // dropped. Seconds may be left out, but a date alone, an hour without minutes, an out-of-range
  // month or day, or non-digits give nothing.
  const Case cases[] = {
      {"2015-07-03 02:39:00.390284991 +0000 UTC", 1435891140},
      {"2015-07-03T02:39:00.390284991Z", 1435891140},
      {"2024-02-29 10:00:00 +0000 UTC", 1709200800},
      {"2024-03-01T00:00:00Z", 1709251200},
      {"1970-01-01T00:00:00Z", 0},
      {"2023-01-01T10:30", 1672569000},
      {"2023-13-01T00:00:00Z", std::nullopt},
      {"2023-02-32T00:00:00Z", std::nullopt},
      {"2023-01-01", std::nullopt},
      {"2023-01-01T10", std::nullopt},
      {"2023-01-01T10:30:xx", std::nullopt},
      {"year-01-01T00:00:00Z", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(docker_finish_seconds(c.text), c.secs) << c.text;
}

TEST(DockerStale, OffersContainersFinishedFourteenDaysAgoOrMore) {
  const std::int64_t finish = 1435891140;  // 2015-07-03 02:39:00 UTC
  // Only 01d1 and b0d1e5 have hexadecimal ids and a readable finish; never, empty and short fail
  // the id rule, and bad's finish does not read. b0d1e5 has no size field and adds 0, so the total
  // is 12.3kB, that is 12,300 bytes.
  const std::string listing =
      "01d1\t2015-07-03 02:39:00.390284991 +0000 UTC\t12.3kB\n"
      "never\t0001-01-01 00:00:00 +0000 UTC\t5MB\n"
      "empty\t\t5MB\n"
      "short\n"
      "\n"
      "b0d1e5\t2015-07-03T02:39:00Z\n"
      "bad\tsoon\t1MB\n";
  StaleContainers at = list_stale_containers(listing, finish + kStaleContainerAgeSecs);
  EXPECT_EQ(at.ids, (std::vector<std::string>{"01d1", "b0d1e5"}));
  EXPECT_EQ(at.total_bytes, 12'300u);
  // The bound is inclusive: exactly 1,209,600 seconds after the finish the containers are offered,
  // and one second earlier none are.
  EXPECT_TRUE(list_stale_containers(listing, finish + kStaleContainerAgeSecs - 1).ids.empty());
  EXPECT_TRUE(list_stale_containers(listing, finish - 10).ids.empty());  // finished in the future
  EXPECT_TRUE(list_stale_containers(listing, -1).ids.empty());
}

// Ids go to `docker rm` as arguments: only hexadecimal ids are taken from the output.
TEST(DockerStale, TakesOnlyHexadecimalIds) {
  // Every candidate gets the same old finish and size, so only the id decides. Upper-case hex
  // passes; flags, path pieces, spaces and g do not.
  const std::string when = "\t2015-07-03 02:39:00 +0000 UTC\t1kB\n";
  std::string listing;
  for (const char* id : {"--force", "-f", "16d74c698529", "abc/../x", "ABCDEF12", "12 34", "g123", "deadbeef"})
    listing += id + when;
  EXPECT_EQ(list_stale_containers(listing, 1435891140 + 30 * 86400).ids,
            (std::vector<std::string>{"16d74c698529", "ABCDEF12", "deadbeef"}));

  StandInTools tools;
  tools.add_script(tools::docker_usr_local,
                   "case \"$1\" in\n"
                   "ps) printf -- '--all\\t1MB\\naaa111\\t3MB\\n' ;;\n"
                   "inspect) printf 'aaa111ffff\\t2020-01-01 00:00:00 +0000 UTC\\n' ;;\n"
                   "*) exit 1 ;;\nesac");
  ASSERT_TRUE(stale_container_listing());
  auto calls = tools.calls(tools::docker_usr_local);
  ASSERT_EQ(calls.size(), 2u);
  // The "--all" line from ps never reaches inspect: only aaa111 follows the format arguments.
  EXPECT_EQ(calls[1], "inspect\t--format\t{{.Id}}\t{{.State.FinishedAt}}\taaa111\t");
}

TEST(DockerStale, JoinsPsSizesWithInspectFinishTimes) {
  // ps gives short ids and sizes with a virtual part, and inspect gives full ids, matched by their
  // short prefix. The joined lines follow ps order and keep only the size's first word.
  // feedfeedfeed, which inspect did not answer, is dropped.
  const std::string ps = "2f9cade70dac\t0B (virtual 127MB)\n16d74c698529\t2B (virtual 127MB)\nfeedfeedfeed\t1MB\n";
  const std::string inspect =
      "16d74c698529aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\t2015-07-03 02:39:00.390284991 +0000 UTC\n"
      "2f9cade70dacbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\t0001-01-01 00:00:00 +0000 UTC\n";
  EXPECT_EQ(join_stale_listing(ps, inspect),
            "2f9cade70dac\t0001-01-01 00:00:00 +0000 UTC\t0B\n"
            "16d74c698529\t2015-07-03 02:39:00.390284991 +0000 UTC\t2B\n");
  StaleContainers s = list_stale_containers(join_stale_listing(ps, inspect), 1435891140 + 30 * 86400);
  // 2f9cade70dac's year-one finish is not offered, though it is older than the bound; only
  // 16d74c698529 and its 2 bytes remain.
  EXPECT_EQ(s.ids, (std::vector<std::string>{"16d74c698529"}));
  EXPECT_EQ(s.total_bytes, 2u);
}

TEST(DockerTool, TimeLimitsByArguments) {
  using std::chrono::seconds;
  // The version check gets 4 seconds, builder prune 600 and rm 60; anything else, including no
  // arguments at all, gets 30.
  EXPECT_EQ(docker_time_limit({}), seconds(30));
  EXPECT_EQ(docker_time_limit({"version", "--format", "x"}), seconds(4));
  EXPECT_EQ(docker_time_limit({"builder", "prune", "-f"}), seconds(600));
  EXPECT_EQ(docker_time_limit({"rm", "abc"}), seconds(60));
  EXPECT_EQ(docker_time_limit({"ps", "-a"}), seconds(30));
  EXPECT_EQ(docker_pseudo_path("docker_stopped_old"), "docker://stopped-containers-old");
  EXPECT_EQ(docker_pseudo_path("user_caches"), "docker://unknown");
}

TEST(DockerTool, FoundAtFixedLocationsNeverThroughPath) {
  StandInTools tools;
  TempDir path_dir;
  // An executable named docker first on PATH must still not be found, so run_docker fails with its
  // runner message.
  write_file(path_dir / "docker", "#!/bin/sh\necho 27.0.1\n");
  ::chmod((path_dir / "docker").c_str(), 0755);
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (path_dir.path() + ":" + saved).c_str(), 1);
  EXPECT_FALSE(find_docker());
  EXPECT_FALSE(docker_available());
  auto missing = run_docker({"version"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("docker version: falha ao executar: ")) << missing.error();

  tools.add(tools::docker_desktop, "27.0.1\n");
  EXPECT_EQ(find_docker(), tools.root() + std::string(tools::docker_desktop));
  tools.add(tools::docker_homebrew, "27.0.2\n");
  // With both installed, the Homebrew location wins over the Desktop one. A directory at the
  // docker_usr_local location is passed over.
  EXPECT_EQ(find_docker(), tools.root() + std::string(tools::docker_homebrew));
  testing::make_dirs(tools.root() + std::string(tools::docker_usr_local));  // a folder is not the tool
  EXPECT_EQ(find_docker(), tools.root() + std::string(tools::docker_homebrew));
  EXPECT_TRUE(docker_available());
  EXPECT_EQ(tools.calls(tools::docker_homebrew), (std::vector<std::string>{"version\t--format\t{{.Server.Version}}\t"}));
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(DockerTool, FailuresNameTheFirstArgument) {
  StandInTools tools;
  // The tool exits 1 with padded text on its error stream. The error names only the first
  // argument, followed by the trimmed text.
  tools.add(tools::docker_usr_local, "", 1, "  Cannot connect to the Docker daemon \n");
  auto out = run_docker({"builder", "prune", "-f"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "docker builder falhou: Cannot connect to the Docker daemon");
  EXPECT_FALSE(docker_available());
  auto m = measure_build_cache();
  ASSERT_FALSE(m);
  // measure_build_cache runs the tool's system command and reports the same failure as an I/O
  // error.
  EXPECT_EQ(fmt_core_error(m.error()), "erro de E/S: docker system falhou: Cannot connect to the Docker daemon");
  // An exit of 0 with only blanks gives no server version.
  tools.add(tools::docker_usr_local, "   \n");
  EXPECT_FALSE(docker_available());  // an empty server version
}

TEST(DockerTool, StaleListingAsksPsThenInspect) {
  StandInTools tools;
  tools.add_script(tools::docker_usr_local,
                   "case \"$1\" in\n"
                   "ps) printf 'aaa111\\t1MB (virtual 2GB)\\nbbb222\\t3MB\\n' ;;\n"
                   "inspect) printf 'aaa111ffff\\t2020-01-01 00:00:00 +0000 UTC\\nbbb222ffff\\t2020-01-10T00:00:00.5Z\\n' ;;\n"
                   "*) exit 1 ;;\nesac");
  auto listing = stale_container_listing();
  ASSERT_TRUE(listing) << fmt_core_error(listing.error());
  auto calls = tools.calls(tools::docker_usr_local);
  ASSERT_EQ(calls.size(), 2u);
  // ps is asked only for exited containers, and inspect is asked for exactly the ids ps listed, in
  // ps order.
  EXPECT_EQ(calls[0], "ps\t-a\t--filter\tstatus=exited\t--format\t{{.ID}}\t{{.Size}}\t");
  EXPECT_EQ(calls[1], "inspect\t--format\t{{.Id}}\t{{.State.FinishedAt}}\taaa111\tbbb222\t");
  // aaa111 finished 22 days before this now and bbb222 13 days before, so only aaa111 passes the
  // 14-day bound. It adds 1MB; its virtual size is ignored.
  StaleContainers s = list_stale_containers(*listing, 1578614400 + 13 * 86400);  // 2020-01-23
  EXPECT_EQ(s.ids, (std::vector<std::string>{"aaa111"}));
  EXPECT_EQ(s.total_bytes, 1'000'000u);
}

TEST(DockerTool, NoExitedContainersNeedsNoInspect) {
  StandInTools tools;
  tools.add(tools::docker_usr_local, "");
  auto listing = stale_container_listing();
  ASSERT_TRUE(listing);
  // With nothing from ps, the listing is empty and inspect never runs.
  EXPECT_EQ(*listing, "");
  EXPECT_EQ(tools.calls(tools::docker_usr_local).size(), 1u);
}

}  // namespace
}  // namespace nimbra

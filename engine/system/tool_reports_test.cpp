/*
 * Checks the tool-report readers against hand-written tables and against recorded tool output. The
 * recordings are read from the testdata directory under NIMBRA_SOURCE_DIR, or under the current
 * directory when that variable is unset. Each table loop uses SCOPED_TRACE, so a failure names the
 * input that caused it.
 */
#include "engine/system/tool_reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/system/testdata/" + rel);
}

TEST(ParsePsRow, Table) {
  struct Case {
    std::string line;
    std::optional<PsRow> want;
  };
  // NaN never equals itself, so the loop below compares this case with isnan and not with
  // EXPECT_FLOAT_EQ.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The decimal comma, "+" signs and non-ASCII spaces are accepted; user names, lone signs and
  // values that overflow 32 or 64 bits reject the whole line.
  const Case cases[] = {
      {"123 501 0,5 2048 /Applications/Some App.app/Contents/MacOS/Some App", PsRow{123, 501, 0.5f, 2048, "Some App"}},
      {"  321     0   0.7  1234 /usr/libexec/logd", PsRow{321, 0, 0.7f, 1234, "logd"}},
      {"+7 +0 +1.5 +10 launchd", PsRow{7, 0, 1.5f, 10, "launchd"}},
      // Any Unicode white space separates; the command's pieces are joined by one blank.
      {"9\t501\u00a02.0\u3000 64  Google   Chrome\u2003Helper", PsRow{9, 501, 2.0f, 64, "Google Chrome Helper"}},
      {"1 0 0.0 8 /", PsRow{1, 0, 0.0f, 8, ""}},
      {"12 501 nan 8 odd", PsRow{12, 501, nan, 8, "odd"}},
      {"123 501 0.5 2048", std::nullopt},                  // no command
      {"123 root 0.5 2048 /sbin/launchd", std::nullopt},    // a user name, not an id
      {"- 501 0.5 2048 x", std::nullopt},                   // lone sign
      {"+ 501 0.5 2048 x", std::nullopt},
      {"4294967296 501 0.5 2048 x", std::nullopt},          // pid overflows 32 bits
      {"12 4294967296 0.5 2048 x", std::nullopt},           // uid overflows
      {"12 501 abc 2048 x", std::nullopt},
      {"12 501 0.5 -1 x", std::nullopt},
      {"12 501 0.5 18446744073709551616 x", std::nullopt},  // RSS overflows 64 bits
      {"", std::nullopt},
      {"  PID   UID  %CPU   RSS COMM", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto row = parse_ps_row(c.line);
    // Presence is asserted first so the field checks never dereference an empty optional.
    ASSERT_EQ(row.has_value(), c.want.has_value());
    if (!row) continue;
    EXPECT_EQ(row->pid, c.want->pid);
    EXPECT_EQ(row->uid, c.want->uid);
    if (std::isnan(c.want->pcpu)) {
      EXPECT_TRUE(std::isnan(row->pcpu));
    } else {
      EXPECT_FLOAT_EQ(row->pcpu, c.want->pcpu);
    }
    EXPECT_EQ(row->rss_kib, c.want->rss_kib);
    EXPECT_EQ(row->name, c.want->name);
  }
}

// A recorded report of another column set (user names, %MEM): no line reads as ours.
TEST(ParsePsRow, RecordedReportOfOtherColumnsGivesNoRows) {
  // This recording uses other columns, and no line in it may parse.
  const std::string report = testdata("ps/ps-report-pid-user-cpu-mem-comm-applesilicon-partial.txt");
  std::string_view rest = report;
  int lines = 0;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    EXPECT_FALSE(parse_ps_row(rest.substr(0, nl))) << rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    ++lines;
  }
  // Without this count, an empty or missing recording would pass trivially.
  EXPECT_GT(lines, 5);
}

TEST(ParsePowerSource, RecordedReports) {
  struct Case {
    std::string file;
    bool on_battery;
    std::optional<std::uint8_t> percent;
  };
  // The desktop recording has no battery, so it gives no percent; the El Capitan recordings lack
  // battery ids but still give their percent.
  const Case cases[] = {
      {"batt-ac-charged.txt", false, 100},
      {"batt-ac-attached-not-charging.txt", false, 79},
      {"batt-charging-no-estimate.txt", false, 78},
      {"batt-desktop-no-battery.txt", false, std::nullopt},
      {"batt-elcapitan-ac-attached-not-charging-noid.txt", false, 88},
      {"batt-elcapitan-charging-noid.txt", false, 91},
      {"batt-elcapitan-discharging-no-estimate-noid.txt", true, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(parse_power_source(testdata("pmset/" + c.file)), (PowerSource{c.on_battery, c.percent}));
  }
}

TEST(ParsePowerSource, Pieces) {
  struct Case {
    std::string report;
    PowerSource want;
  };
  // In "+%;-5%;0%", "+" and "-5" do not parse as numbers, so 0 is the first percent read. In "'AC
  // Power'\n100%" the line break joins its neighbours into one piece that does not parse.
  const Case cases[] = {
      {"Now drawing from 'Battery Power'\n -InternalBattery-0 (id=1)\t85%; discharging; 4:12 remaining present: true",
       {true, 85}},
      {"Now drawing from 'Battery Power'\n -InternalBattery-0\t300%; 85%;", {true, 85}},  // 300% passed over
      {"Now drawing from 'AC Power'\n -InternalBattery-0\t%; +42%;", {false, 42}},
      {"Now drawing from 'AC Power'\n -InternalBattery-0\t+%;-5%;0%", {false, 0}},
      {"Now drawing from 'AC Power'\n100%\n", {false, std::nullopt}},  // line breaks do not split
      {"Battery Power 85%", {false, 85}},                             // the source needs its quotes
      {"", {false, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(parse_power_source(c.report), c.want);
  }
}

TEST(ParseThermalState, RecordedAndLimits) {
  EXPECT_EQ(parse_thermal_state(testdata("pmset/therm-nominal-12cpu.txt")), "nominal");
  EXPECT_EQ(parse_thermal_state(testdata("pmset/therm-nominal-16cpu.txt")), "nominal");
  // The recorded report with its speed limit lowered, as a throttled machine prints it.
  std::string throttled = testdata("pmset/therm-nominal-12cpu.txt");
  // If the recording lacks "= 100", rfind gives npos and replace throws std::out_of_range, so the
  // test fails loudly and does not pass on unchanged text.
  throttled.replace(throttled.rfind("= 100"), 5, "= 63");
  EXPECT_EQ(parse_thermal_state(throttled), "throttled");

  struct Case {
    std::string report;
    std::optional<std::string> want;
  };
  // 4294967295 is the largest value parse_u32 accepts, so it reads as nominal. One past it, a
  // sign, or a fraction gives nothing.
  const Case cases[] = {
      {"\tCPU_Speed_Limit \t= 100", "nominal"},
      {"\tCPU_Speed_Limit \t= 99", "throttled"},
      {"CPU_Speed_Limit=+50\n", "throttled"},
      {"CPU_Speed_Limit = 4294967295", "nominal"},
      {"\tCPU_Speed_Limit \t= -1", std::nullopt},
      {"\tCPU_Speed_Limit \t= 99.5", std::nullopt},
      {"\tCPU_Speed_Limit \t= 4294967296", std::nullopt},
      // Only the first such line counts, and it decides even after a "nothing recorded" note.
      {"Note: No thermal warning level has been recorded\nCPU_Speed_Limit = x\nCPU_Speed_Limit = 100", std::nullopt},
      {"CPU_Speed_Limit = 80\nCPU_Speed_Limit = 100", "throttled"},
      {"CPU_Scheduler_Limit = 50", std::nullopt},
      {"CPU_Speed_Limit_2 = 50", std::nullopt},
      {"Note: No CPU power status has been recorded", "nominal"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(parse_thermal_state(c.report), c.want);
  }
}

TEST(ParseGpuUtilization, RecordedAndCases) {
  // The M3 entry's renderer load (25) differs from its device load (26): the device load counts.
  EXPECT_EQ(parse_gpu_utilization(testdata("ioreg/applesilicon-m3-g15g-grepped-partial.txt")), 26.0f);
  EXPECT_EQ(parse_gpu_utilization(testdata("ioreg/applesilicon-m4-g16g-partial.txt")), 10.0f);
  // Two reports joined together give the higher of their two figures.
  EXPECT_EQ(parse_gpu_utilization(testdata("ioreg/applesilicon-m4-g16g-partial.txt") +
                                  testdata("ioreg/applesilicon-m3-g15g-grepped-partial.txt")),
            26.0f);

  struct Case {
    std::string report;
    std::optional<float> want;
  };
  // A space before "=" breaks the key match. "-5" has no digit right after "=", and in "7x" the
  // digits stop at "x".
  const Case cases[] = {
      {R"({"Device Utilization %"=12} {"Device Utilization %"=37})", 37.0f},
      {R"({"Device Utilization %"=37,"Renderer Utilization %"=90})", 37.0f},
      {R"({"Device Utilization %"=})", std::nullopt},
      {R"({"Device Utilization %" = 50})", std::nullopt},  // not directly followed by "="
      {R"({Device Utilization %=50})", std::nullopt},
      {R"({"Device Utilization %"=-5,"Device Utilization %"=7x})", 7.0f},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(parse_gpu_utilization(c.report), c.want);
  }
}

TEST(ParseVpnConnected, Recorded) {
  EXPECT_FALSE(parse_vpn_connected(testdata("scutil/nc-list-l2tp-disconnected.txt")));
  EXPECT_TRUE(parse_vpn_connected(testdata("scutil/nc-list-networkextension-connected-and-disconnected.txt")));
  // Empty text has no "(Connected)" marker, so it reads as not connected.
  EXPECT_FALSE(parse_vpn_connected(""));
}

// Text that is not the tool's report is no reading at all, rather than a machine on AC
// power or one without a VPN.
TEST(ToolReports, TextThatIsNotTheReportIsNotRead) {
  EXPECT_EQ(parse_vpn_list(testdata("scutil/nc-list-l2tp-disconnected.txt")), false);
  EXPECT_EQ(parse_vpn_list(testdata("scutil/nc-list-networkextension-connected-and-disconnected.txt")), true);
  // A heading with no services after it reads as not connected, not as no reading.
  EXPECT_EQ(parse_vpn_list("Available network connection services in the current set (*=enabled):\n"), false);
  EXPECT_EQ(parse_power_report(testdata("pmset/batt-desktop-no-battery.txt")), (PowerSource{false, std::nullopt}));
  EXPECT_EQ(parse_power_report(testdata("pmset/batt-elcapitan-discharging-no-estimate-noid.txt")), (PowerSource{true, 90}));
  // Some of these inputs hold "(Connected)" or "'Battery Power' 42%", which the plain readers
  // would accept; the gated readers must still refuse them for lack of a heading.
  for (const char* garbage : {"", "\x01\x02 <<-g batt>> ?=?\n", "* (Connected) x\n", "'Battery Power' 42%\n",
                              "pmset: unknown option\n"}) {
    EXPECT_EQ(parse_vpn_list(garbage), std::nullopt) << garbage;
    EXPECT_EQ(parse_power_report(garbage), std::nullopt) << garbage;
  }
}

}  // namespace
}  // namespace nimbra

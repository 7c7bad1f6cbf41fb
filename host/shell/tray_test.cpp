/*
 * Tests the tray's text helpers: bytes to a short size, used over total to a percent, labels with
 * TrayFigures to the menu-bar lines, and labels read from JSON. Cases sit in tables run by one
 * loop, and each failure prints the input that caused it.
 */
#include "host/shell/tray.h"

#include <gtest/gtest.h>

namespace nimbra::host {
namespace {

TEST(TraySizeText, UnitsAndRounding) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 KB"},
      {1049, "1.0 KB"},
      {99'940, "99.9 KB"},
      {99'960, "100.0 KB"},
      {100'000, "100 KB"},
      {999'600, "1000 KB"},
      {1'234'567, "1.2 MB"},
      {45'300'000'000, "45.3 GB"},
      {245'300'000'000, "245 GB"},
      {1'000'000'000'000'000, "1000 TB"},
      {2'000'000'000'000'000, "2000 TB"},
      {1'000'000'000'000'000'000, "1000000 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(tray_size_text(c.bytes), c.text) << c.bytes;
}

// The percent rounds half up: 1 of 200 is 0.5%, which gives 1, and 3 of 1000 is 0.3%, which gives
// 0. A zero total gives 0, and used above total is capped at 100.
TEST(TrayMemoryPercent, RoundsHalfUpAndCaps) {
  struct Case {
    std::uint64_t used, total;
    std::uint32_t pct;
  } cases[] = {
      {8'589'934'592, 17'179'869'184, 50},
      {1, 200, 1},  // 0.5 rounds away from zero
      {3, 1000, 0},
      {5, 0, 0},    // no total
      {300, 200, 100},  // more used than total
      {200, 200, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(tray_memory_percent(c.used, c.total), c.pct) << c.used << "/" << c.total;
}

// Free space comes from the fifth figure, or from the sixth only when the fifth is absent, else 0
// B. Memory uses the third figure over the total when present (8 GiB of 16 GiB is 50%), else the
// second (250 of 1000 is 25%). A missing pressure shows the normal text. Every {pressure} is
// replaced, but a {pct} inside the inserted pressure text stays as written.
TEST(TrayTexts, LinesFromFigures) {
  TrayLabels pt = default_tray_labels();
  TrayLabels custom = pt;
  custom.memory = "{pressure} {pct}% {pressure}";
  custom.pressure_warn = "high {pct}";
  struct Case {
    const char* name;
    TrayLabels labels;
    TrayFigures figures;
    const char* disk;
    const char* memory;
  } cases[] = {
      {"breakdown with normal pressure", pt,
       {17'179'869'184, 1, 8'589'934'592, PressureLevel::Normal, 45'300'000'000, 1},
       "Disco livre: 45.3 GB", "Memória: 50% · pressão normal"},
      {"no breakdown: table figures, normal text", pt,
       {1000, 250, std::nullopt, std::nullopt, std::nullopt, 999},
       "Disco livre: 999 B", "Memória: 25% · pressão normal"},
      {"no volume and no disk: zero free", pt,
       {0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "Disco livre: 0 B",
       "Memória: 0% · pressão normal"},
      {"critical", pt, {100, 0, 97, PressureLevel::Critical, 1000, std::nullopt}, "Disco livre: 1.0 KB",
       "Memória: 97% · pressão crítica"},
      {"pressure twice, {pct} inside a pressure text stays", custom,
       {100, 0, 40, PressureLevel::Warn, 0, std::nullopt}, "Disco livre: 0 B", "high {pct} 40% high {pct}"},
  };
  for (const Case& c : cases) {
    TrayTexts t = tray_texts(c.labels, c.figures);
    EXPECT_EQ(t.disk_line, c.disk) << c.name;
    EXPECT_EQ(t.memory_line, c.memory) << c.name;
    // The three action entries are copied from the labels unchanged.
    EXPECT_EQ(t.open, c.labels.open) << c.name;
    EXPECT_EQ(t.smart_scan, c.labels.smart_scan) << c.name;
    EXPECT_EQ(t.quit, c.labels.quit) << c.name;
  }
  // The title is the free-space size alone, taken from the fifth figure.
  EXPECT_EQ(tray_texts(pt, {0, 0, std::nullopt, std::nullopt, 245'300'000'000, 5}).title, "245 GB");
}

TEST(TrayTexts, TemplateWithoutPlaceholderIsUsedAsIs) {
  TrayLabels l = default_tray_labels();
  l.disk_free = "Free";
  l.memory = "Memory";
  TrayTexts t = tray_texts(l, {100, 50, std::nullopt, std::nullopt, 10, std::nullopt});
  EXPECT_EQ(t.disk_line, "Free");
  EXPECT_EQ(t.memory_line, "Memory");
}

// An object is read by its camelCase keys, and extra keys are ignored. An array must hold the
// eight texts in the order of `keys`. Both forms give equal labels.
TEST(ReadTrayLabels, AcceptsObjectOrArrayOfEight) {
  const char* keys[] = {"diskFree", "memory", "pressureNormal", "pressureWarn",
                        "pressureCritical", "open", "smartScan", "quit"};
  Json object = Json::object();
  Json array = Json::array();
  for (const char* k : keys) object[k] = std::string("t-") + k, array.push_back(std::string("t-") + k);
  object["extra"] = "ignored";
  auto a = read_tray_labels(object);
  auto b = read_tray_labels(array);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->smart_scan, "t-smartScan");
  EXPECT_EQ(a->pressure_critical, "t-pressureCritical");

  Json seven = object;
  seven.erase("quit");
  Json short_array = array;
  short_array.erase(short_array.end() - 1);
  Json wrong_type = object;
  wrong_type["open"] = 3;
  // A missing key, a seven-item array, a non-string value, a bare string and null are all
  // rejected.
  for (const Json& bad : {seven, short_array, wrong_type, Json("text"), Json(nullptr)}) {
    auto r = read_tray_labels(bad);
    EXPECT_FALSE(r) << bad.dump();
  }
  // The error names the target struct.
  EXPECT_NE(read_tray_labels(short_array).error().find("struct TrayLabels"), std::string::npos);
}

TEST(TrayLabels, DefaultsArePortuguese) {
  TrayLabels l = default_tray_labels();
  // The templates use {free}, {pct} and {pressure} placeholders.
  EXPECT_EQ(l.disk_free, "Disco livre: {free}");
  EXPECT_EQ(l.memory, "Memória: {pct}% · {pressure}");
  EXPECT_EQ(l.pressure_warn, "pressão alta");
  EXPECT_EQ(l.open, "Abrir Nimbra Pro");
  EXPECT_EQ(l.smart_scan, "Analisar meu Mac (Smart Scan)");
  EXPECT_EQ(l.quit, "Sair");
}

}  // namespace
}  // namespace nimbra::host

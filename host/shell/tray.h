// The menu-bar item: its eight texts (`TrayLabels`), how the free-space and memory lines
// are written from the current figures, the set-up step that builds the item and its
// menu, and the refresher that rewrites the texts every 30 seconds.
//
//   TrayTexts t = tray_texts(default_tray_labels(), figures);   // pure
//   tray_setup(ctx);                                             // once the loop runs
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.h"
#include "base/result.h"

namespace nimbra {
struct AppContext;
}

namespace nimbra::host {

struct TrayLabels {
  std::string disk_free;
  std::string memory;
  std::string pressure_normal;
  std::string pressure_warn;
  std::string pressure_critical;
  std::string open;
  std::string smart_scan;
  std::string quit;

  bool operator==(const TrayLabels&) const = default;
};

TrayLabels default_tray_labels();

// An object with the eight camelCase keys (others ignored), or an array of eight texts in
// field order. The reason names "struct TrayLabels".
Result<TrayLabels, std::string> read_tray_labels(const Json& value);

enum class PressureLevel { Normal, Warn, Critical };

// What one refresh measured.
struct TrayFigures {
  std::uint64_t total_memory = 0;  // the system table's
  std::uint64_t used_memory = 0;   // the system table's
  // From the memory breakdown, when there is one.
  std::optional<std::uint64_t> breakdown_used;
  std::optional<PressureLevel> pressure;
  // Available bytes of "/" from the volume capacity, else from the disk table.
  std::optional<std::uint64_t> volume_available;
  std::optional<std::uint64_t> disk_available;
};

struct TrayTexts {
  std::string disk_line;
  std::string memory_line;
  std::string open;
  std::string smart_scan;
  std::string quit;
  std::string title;  // the size text alone
};

// 1000-based units: "999 B", "1.0 KB", "245 GB", at most "TB".
std::string tray_size_text(std::uint64_t bytes);
// used / total as a whole percentage (halves away from zero), 0 for no total, at most 100.
std::uint32_t tray_memory_percent(std::uint64_t used, std::uint64_t total);
std::string replace_all(std::string text, std::string_view from, std::string_view to);
TrayTexts tray_texts(const TrayLabels& labels, const TrayFigures& figures);

// Reads the figures of this machine (memory table, memory breakdown, startup volume).
TrayFigures measure_tray_figures();

// Builds the item and its menu, registers the tray state and starts the refresher.
// False (with the reason) when the item cannot be made.
bool tray_setup(const AppContext& ctx, std::string* error);
// Rewrites the texts from fresh figures; nothing before the set-up step ran.
void refresh_tray();
// Replaces the labels and refreshes at once (main thread).
void set_tray_labels(const TrayLabels& labels);
void on_tray_menu_event(const std::string& id);

}  // namespace nimbra::host

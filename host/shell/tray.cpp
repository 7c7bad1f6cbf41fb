/*
 * Builds and refreshes the menu-bar item. Pure helpers turn labels and measured figures into texts
 * by filling the {free}, {pct} and {pressure} placeholders. tray_setup creates the item, publishes
 * a heap TrayState through g_tray_state and starts a detached thread that calls refresh_tray every
 * 30 seconds. refresh_tray and set_tray_labels do nothing before that state exists. The labels are
 * shared under labels_mutex, and platform text updates run on the main thread.
 */
#include "host/shell/tray.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "host/shell/app_context.h"
#include "host/shell/lifecycle.h"
#include "platform/desktop.h"

namespace nimbra::host {

TrayLabels default_tray_labels() {
  return {"Disco livre: {free}",  "Memória: {pct}% · {pressure}", "pressão normal", "pressão alta",
          "pressão crítica",      "Abrir Nimbra Pro",              "Analisar meu Mac (Smart Scan)",
          "Sair"};
}

namespace {

// Key names in the same order as field(); read_tray_labels relies on index i meaning the same
// member in both.
constexpr const char* kFields[8] = {"diskFree",         "memory", "pressureNormal", "pressureWarn",
                                    "pressureCritical", "open",   "smartScan",      "quit"};

std::string* field(TrayLabels& l, int i) {
  std::string* f[8] = {&l.disk_free, &l.memory, &l.pressure_normal, &l.pressure_warn,
                       &l.pressure_critical, &l.open, &l.smart_scan, &l.quit};
  return f[i];
}

}  // namespace

Result<TrayLabels, std::string> read_tray_labels(const Json& value) {
  TrayLabels out;
  // An array is read by position, e.g. element 2 goes to pressure_normal; only exactly eight
  // strings are accepted.
  if (value.is_array()) {
    if (value.size() != 8)
      return err("invalid length " + std::to_string(value.size()) + ", expected struct TrayLabels with 8 elements");
    for (int i = 0; i < 8; ++i) {
      if (!value[i].is_string()) return err("invalid type: expected a string for struct TrayLabels");
      *field(out, i) = value[i].get<std::string>();
    }
    return out;
  }
  if (!value.is_object()) return err("invalid type: expected struct TrayLabels");
  // For an object, the first missing or non-string key in kFields order decides the error; keys
  // not listed are ignored.
  for (int i = 0; i < 8; ++i) {
    auto it = value.find(kFields[i]);
    if (it == value.end()) return err(std::string("missing field `") + kFields[i] + "`");
    if (!it->is_string()) return err(std::string("invalid type for `") + kFields[i] + "`: expected a string");
    *field(out, i) = it->get<std::string>();
  }
  return out;
}

std::string tray_size_text(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  int divisions = 1;
  while (value >= 1000.0 && divisions < 4) {
    value /= 1000.0;
    ++divisions;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, value < 100.0 ? "%.1f %s" : "%.0f %s", value, units[divisions]);
  return buf;
}

std::uint32_t tray_memory_percent(std::uint64_t used, std::uint64_t total) {
  if (total == 0) return 0;
  // Example: 6 of 16 GB is 37.5%, rounded to 38; a used value above total is capped at 100.
  double pct = std::round(static_cast<double>(used) / static_cast<double>(total) * 100.0);
  return pct >= 100.0 ? 100u : static_cast<std::uint32_t>(pct);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern would match everywhere, so the text is returned unchanged.
  if (from.empty()) return text;
  std::string out;
  std::size_t pos = 0;
  // The search resumes after each match, so text inserted from `to` is never scanned again.
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos, std::string::npos);
  return out;
}

TrayTexts tray_texts(const TrayLabels& labels, const TrayFigures& f) {
  // The pressure level is used only together with the breakdown's used figure; without a breakdown
  // the line shows the normal-pressure label.
  std::uint64_t used = f.breakdown_used.value_or(f.used_memory);
  std::optional<PressureLevel> level = f.breakdown_used ? f.pressure : std::nullopt;
  std::uint32_t pct = tray_memory_percent(used, f.total_memory);
  // Free space prefers the volume figure, then the disk table, and falls back to 0, shown as "0
  // B".
  std::uint64_t free = f.volume_available ? *f.volume_available : f.disk_available.value_or(0);
  std::string size = tray_size_text(free);

  const std::string* pressure = &labels.pressure_normal;
  if (level == PressureLevel::Warn) pressure = &labels.pressure_warn;
  if (level == PressureLevel::Critical) pressure = &labels.pressure_critical;

  TrayTexts t;
  t.disk_line = replace_all(labels.disk_free, "{free}", size);
  t.memory_line = replace_all(replace_all(labels.memory, "{pct}", std::to_string(pct)), "{pressure}", *pressure);
  t.open = labels.open;
  t.smart_scan = labels.smart_scan;
  t.quit = labels.quit;
  t.title = size;
  return t;
}

// --- the live item --------------------------------------------------------------------

namespace {

struct TrayState {
  std::mutex labels_mutex;
  TrayLabels labels;
};

// Registered once by the set-up step and kept for the life of the process.
std::atomic<TrayState*> g_tray_state{nullptr};

void apply(const TrayTexts& t) {
  platform::tray_set_text("disk", t.disk_line);
  platform::tray_set_text("mem", t.memory_line);
  platform::tray_set_text("open", t.open);
  platform::tray_set_text("smart_scan", t.smart_scan);
  platform::tray_set_text("quit", t.quit);
  platform::tray_set_title("main", t.title);
}

[[noreturn]] void refresher_loop() {
  for (;;) {
    refresh_tray();
    std::this_thread::sleep_for(std::chrono::seconds(30));
  }
}

}  // namespace

void refresh_tray() {
  TrayState* state = g_tray_state.load();
  if (!state) return;
  TrayFigures figures = measure_tray_figures();
  TrayLabels labels;
  {
    // Only the copy is taken under the lock; formatting and the platform calls run without holding
    // it.
    std::lock_guard lock(state->labels_mutex);
    labels = state->labels;
  }
  TrayTexts texts = tray_texts(labels, figures);
  // Called from set_tray_labels on the main thread: waiting for the loop there would deadlock.
  if (platform::on_main_thread()) {
    apply(texts);
  } else {
    // Blocks the refresher until the main thread has applied the texts, so the by-reference
    // capture stays valid.
    platform::run_on_main_and_wait([&] { apply(texts); });
  }
}

void set_tray_labels(const TrayLabels& labels) {
  TrayState* state = g_tray_state.load();
  if (!state) return;
  {
    std::lock_guard lock(state->labels_mutex);
    state->labels = labels;
  }
  refresh_tray();
}

void on_tray_menu_event(const std::string& id) {
  if (id == "smart_scan") {
    show_main_window();
    platform::emit_event("tray-smart-scan", "null");
  } else if (id == "open") {
    show_main_window();
  } else if (id == "quit") {
    platform::quit_app(0);
  }
}

bool tray_setup(const AppContext& ctx, std::string* error) {
  TrayLabels labels = default_tray_labels();
  platform::TraySpec spec;
  spec.id = "main";
  spec.tooltip = "Nimbra Pro";
  spec.icon_png = tray_icon_png();
  spec.fallback_rgba = ctx.default_icon_rgba;
  spec.entries = {
      {"disk", labels.disk_free, false}, {"mem", labels.memory, false}, {"", "", false},
      {"open", labels.open, true},       {"smart_scan", labels.smart_scan, true}, {"", "", false},
      {"quit", labels.quit, true},
  };
  spec.on_menu_event = on_tray_menu_event;
  if (!platform::tray_create(std::move(spec), error)) return false;

  // The state is published only after the item exists, so refresh_tray never updates an item that
  // was not created.
  auto* state = new TrayState;  // lives until the process ends
  state->labels = labels;
  g_tray_state.store(state);

  // std::thread throws system_error when no thread can start; the state stays published, so
  // set_tray_labels still refreshes.
  try {
    std::thread(refresher_loop).detach();
  } catch (const std::system_error&) {
    if (error) *error = "failed to spawn thread";
    return false;
  }
  return true;
}

}  // namespace nimbra::host

// The menu-bar texts, and keep in menu bar: the flag that turns closing the window into
// hiding it.
#include "host/commands/commands.h"
#include "host/commands/dispatcher.h"

namespace nimbra::host::cmd {
namespace {

const RecordField kTrayLabelFields[] = {
    {"diskFree", FieldType::text}, {"memory", FieldType::text},   {"pressureNormal", FieldType::text},
    {"pressureWarn", FieldType::text}, {"pressureCritical", FieldType::text}, {"open", FieldType::text},
    {"smartScan", FieldType::text}, {"quit", FieldType::text}};
const RecordShape kTrayLabels{"struct TrayLabels", kTrayLabelFields};

}  // namespace

Answer set_tray_labels(const Args& args, CommandContext& ctx) {
  auto labels = arg_record(args, "labels", kTrayLabels);
  if (!labels) return reject_text(labels.error());
  // The menu-bar item keeps the labels and refreshes its texts before we answer; it measures
  // its figures here, on the menu bar's lane, and hands the texts to the main thread.
  if (ctx.hooks.set_tray_labels) ctx.hooks.set_tray_labels(*labels);
  return answer_null();
}

Answer set_keep_in_menu_bar(const Args& args, CommandContext& ctx) {
  auto enabled = arg_bool(args, "enabled");
  if (!enabled) return reject_text(enabled.error());
  // Written and read on the main thread only.
  ctx.keep_in_menu_bar.store(*enabled, std::memory_order_relaxed);
  return answer_null();
}

}  // namespace nimbra::host::cmd

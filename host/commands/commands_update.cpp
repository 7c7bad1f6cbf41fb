// Self-update: check the manifest, and install what the last check found. Both run whole on
// an async worker (their network work included); failures are plain texts.
#include "host/commands/commands.h"
#include "host/commands/updater.h"

namespace nimbra::host::cmd {

Answer app_update_check(const Args&, CommandContext&) {
  PendingUpdate* pending = updater_pending();
  if (!pending) return reject_text("the updater is not set up");
  auto found = check_for_update(updater_settings());
  // A failed check leaves an earlier find in place; any answer replaces it.
  if (!found) return reject_text(found.error());
  std::lock_guard lock(pending->mutex);
  pending->update = *found;
  return *found ? answer(update_info_json(**found)) : answer_null();
}

Answer app_update_install(const Args&, CommandContext&) {
  PendingUpdate* pending = updater_pending();
  if (!pending) return reject_text("the updater is not set up");
  std::optional<Release> release;
  {
    // Taken, not copied: a failed install needs a new check before another attempt.
    std::lock_guard lock(pending->mutex);
    release.swap(pending->update);
  }
  if (!release) return reject_text("no pending update");
  UpdaterSettings settings = updater_settings();
  auto program = install_update(settings, *release);
  if (!program) return reject_text(program.error());
  if (!settings.restart) return reject_text("the application cannot restart itself");
  // Returns only when the new version could not start (or for a test's stand-in).
  std::string failed = settings.restart(*program);
  if (!failed.empty()) return reject_text(failed);
  return answer_null();
}

}  // namespace nimbra::host::cmd

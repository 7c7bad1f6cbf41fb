// How long each macOS tool that the status, health and maintenance readings run may take
// before it is killed and counts as failed. Readers answer in well under a second; a run
// that waits for the user's password gets minutes.
#pragma once

#include <chrono>

namespace nimbra {

// sysctl, vm_stat, ps, pmset, ioreg, scutil, pgrep, kill: a status reading or a signal.
inline constexpr std::chrono::seconds kStatusToolLimit{5};
// tmutil asks the backup daemon, which can be slow to answer while a backup runs.
inline constexpr std::chrono::seconds kSnapshotToolLimit{30};
// defaults writes one preference.
inline constexpr std::chrono::seconds kPreferenceToolLimit{10};
// qlmanage resets the preview cache and server.
inline constexpr std::chrono::seconds kQuickLookToolLimit{60};
// lsregister rebuilds the Launch Services database from every application on the disks.
inline constexpr std::chrono::minutes kLaunchServicesToolLimit{5};
// osascript with administrator privileges waits for the user at the password prompt.
inline constexpr std::chrono::minutes kAdminPromptLimit{5};

}  // namespace nimbra

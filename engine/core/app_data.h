// The application-support folder ("~/Library/Application Support/Nimbra Pro") where the
// engine keeps its JSON files.
//
//   auto dir = app_data_dir();   // created on every call when missing
//   std::string file = join_path(*dir, "whitelist.json");
#pragma once

#include <string>

#include "engine/core/error.h"

namespace nimbra {

// Looked up and created anew on every call, each folder below the home folder made and
// opened without following a link; no home folder gives the `io` error "Cannot find app
// support dir", a link on the way an `io` error too (state is never written through one).
CoreResult<std::string> app_data_dir();
// The same folder's path below `home`, neither made nor opened: for a reader, which makes
// nothing.
std::string app_data_dir_path(const std::string& home);

// Opens the folder `dir` for acting inside it by name (openat, renameat...): below the home
// folder each folder is opened without following a link, so state files are never written
// through one; elsewhere it is opened as given. -1 with errno set on failure.
int open_state_folder(const std::string& dir);

}  // namespace nimbra

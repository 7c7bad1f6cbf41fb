// The application-support folder ("~/Library/Application Support/Nimbra Pro") where the
// engine keeps its JSON files.
//
//   auto dir = app_data_dir();   // created on every call when missing
//   std::string file = join_path(*dir, "whitelist.json");
#pragma once

#include <string>

#include "engine/core/error.h"

namespace nimbra {

// Looked up and created anew on every call; no home folder gives the `io` error
// "Cannot find app support dir".
CoreResult<std::string> app_data_dir();

}  // namespace nimbra

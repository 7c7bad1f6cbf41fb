#include "engine/core/app_data.h"

#include <filesystem>

#include "engine/core/paths.h"

namespace nimbra {

CoreResult<std::string> app_data_dir() {
  auto home = home_dir();
  if (!home) return err(CoreError::io("Cannot find app support dir"));
  std::string dir = join_path(join_path(*home, "Library/Application Support"), "Nimbra Pro");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return err(CoreError::io(ec));
  return dir;
}

}  // namespace nimbra

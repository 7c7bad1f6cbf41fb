// Homebrew's list of outdated casks ("brew outdated --cask --json=v2") read strictly: of
// each record only the known fields, each present once and of its type; a record may also
// come as a JSON array of its fields in order. Unknown keys (the formulae) are ignored.
//
//   auto casks = parse_brew_outdated(output);   // Result<std::vector<Cask>, std::string>
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nimbra {

struct Cask {
  std::string name;  // the token
  std::vector<std::string> installed_versions;
  std::string current_version;

  bool operator==(const Cask&) const = default;
};

// The `casks` of the top-level record, or the reason the text cannot be read.
Result<std::vector<Cask>, std::string> parse_brew_outdated(std::string_view json);

}  // namespace nimbra

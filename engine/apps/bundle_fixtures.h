// Test fixtures of the application tests: bundles with an XML or binary Info.plist, and
// ICNS files built element by element.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <plist/plist++.h>

#include "base/testing/fixture.h"

namespace nimbra::testing {

enum class PlistForm { Xml, Binary };

// Writes <bundle>/Contents/Info.plist holding the given text values.
inline void write_info_plist(const std::string& plist_path, const std::map<std::string, std::string>& values,
                             PlistForm form = PlistForm::Xml) {
  PList::Dictionary dict;
  for (const auto& [key, value] : values) dict.Set(key, PList::String(value));
  if (form == PlistForm::Xml) {
    write_file(plist_path, dict.ToXml());
  } else {
    std::vector<char> bin = dict.ToBin();
    write_file(plist_path, std::string(bin.begin(), bin.end()));
  }
}

inline std::string make_bundle(const std::string& bundle, const std::map<std::string, std::string>& values,
                               PlistForm form = PlistForm::Xml) {
  make_dirs(bundle + "/Contents/MacOS");
  write_info_plist(bundle + "/Contents/Info.plist", values, form);
  return bundle;
}

// An ICNS container: "icns", the total length, then each element (type, length, data).
struct IcnsPart {
  std::string type;  // four characters
  std::string data;
};
inline std::string icns_file_bytes(const std::vector<IcnsPart>& parts) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string body;
  for (const auto& p : parts) body += p.type + be32(static_cast<std::uint32_t>(p.data.size() + 8)) + p.data;
  return "icns" + be32(static_cast<std::uint32_t>(body.size() + 8)) + body;
}

}  // namespace nimbra::testing

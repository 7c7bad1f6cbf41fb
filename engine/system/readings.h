// The readings of one answer that could not be made, named as the interface names them and
// written in the answer's own order of readings.
//
//   UnreadReadings unread;
//   if (!load) unread.add("load");
//   x.unread = unread.in_order(kExtrasReadings);
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

class UnreadReadings {
 public:
  void add(std::string_view name) { names_.emplace(name); }
  bool contains(std::string_view name) const { return names_.find(name) != names_.end(); }
  // The names added, in `order`; a name not in `order` is a mistake of the caller and left out.
  std::vector<std::string> in_order(std::span<const std::string_view> order) const {
    std::vector<std::string> out;
    for (std::string_view name : order)
      if (contains(name)) out.emplace_back(name);
    return out;
  }

 private:
  std::set<std::string, std::less<>> names_;
};

}  // namespace nimbra

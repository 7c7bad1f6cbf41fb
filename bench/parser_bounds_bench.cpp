// Readers of outside input given what costs them most, each against a benign input of the
// same length: the simulator list of `xcrun simctl` with 200,000 runtimes (against reading
// the JSON alone), an XML property list giving one late key 16,000 times (against the
// same number of distinct keys) and a JSON state file holding a number of 100 MB (against
// a text of 100 MB). A ratio near or under 1 means the shape costs nothing of its own.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_files.h"
#include "engine/clean/devtool_output.h"
#include "engine/core/json.h"
#include "engine/core/property_list.h"

namespace {

using bench::Clock;
using bench::die;
using bench::report;

template <class Fn>
double best_seconds(int reps, Fn&& fn) {
  double best = 1e9;
  for (int i = 0; i < reps; ++i) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// `runtimes` runtimes of one unavailable device each, in reverse order of their names.
std::string simctl_list(int runtimes) {
  std::string out = "{\"devices\":{";
  for (int i = runtimes; i > 0; --i) {
    if (i != runtimes) out += ',';
    const std::string n = std::to_string(i);
    out += "\"com.apple.CoreSimulator.SimRuntime.iOS-" + n + "\":[{\"udid\":\"U" + n +
           "\",\"isAvailable\":false,\"name\":\"iPhone " + n + "\"}]";
  }
  return out + "}}";
}

// A dictionary of `distinct` keys, the last of them given `repeats` more times.
std::string plist_keys(int distinct, int repeats) {
  std::string out = "<plist version=\"1.0\"><dict>";
  for (int i = 0; i < distinct; ++i) out += "<key>k" + std::to_string(i) + "</key><true/>";
  for (int i = 0; i < repeats; ++i) out += "<key>k" + std::to_string(distinct - 1) + "</key><true/>";
  return out + "</dict></plist>";
}

}  // namespace

int main() {
  const std::string simctl = simctl_list(200000);
  double ours = best_seconds(3, [&] {
    auto devices = nimbra::parse_simctl_unavailable(simctl);
    if (!devices || devices->size() != 200000) die("parse_simctl_unavailable");
  });
  double reference = best_seconds(3, [&] {
    if (!nimbra::parse_json(simctl)) die("parse_json");
  });
  report("simctl_unavailable_200k_runtimes_vs_json_read", ours, reference);

  // 16,000 repeats after 16,000 keys, against 32,000 distinct keys of about the same length.
  const std::string repeated = plist_keys(16000, 16000);
  const std::string distinct = plist_keys(32000, 0);
  ours = best_seconds(3, [&] { (void)nimbra::parse_property_list(repeated, nimbra::kPreferencesSizeLimit); });
  reference = best_seconds(3, [&] {
    if (!nimbra::parse_property_list(distinct, nimbra::kPreferencesSizeLimit)) die("parse_property_list");
  });
  report("plist_late_key_16000_repeats_vs_distinct_keys", ours, reference);

  const std::string digits(100u << 20, '7');
  const std::string number = "{\"excluded_target_ids\":[],\"x\":" + digits + "}";
  const std::string text = "{\"excluded_target_ids\":[],\"x\":\"" + digits + "\"}";
  std::size_t answer = 0;
  ours = best_seconds(3, [&] {
    auto doc = nimbra::parse_json(number);
    answer = doc ? 0 : doc.error().size();
  });
  reference = best_seconds(3, [&] {
    if (!nimbra::parse_json(text)) die("parse_json");
  });
  std::fprintf(stderr, "parser_bounds_bench: the 100 MB number's reason: %zu bytes\n", answer);
  report("json_number_100MB_vs_text_100MB", ours, reference);
  return 0;
}

// The container tool's three catalogue rows: its build cache, dangling images and
// containers stopped for two weeks or more. The tool owns those files; we only ask it how
// much each holds (and, in a clean, to remove them). Parsers are pure and take the
// tool's recorded output.
//
//   if (docker_available()) { auto usage = measure_build_cache(); ... }
//   StaleContainers old = list_stale_containers(*stale_container_listing(), now_secs);
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/tool_presence.h"

namespace nimbra {

struct DockerUsage {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

struct StaleContainers {
  std::vector<std::string> ids;  // in the order the tool listed them
  std::uint64_t total_bytes = 0;
};

// A container finished at least this long ago is offered.
inline constexpr std::int64_t kStaleContainerAgeSecs = 14 * 86400;

// The tool at its fixed install locations (the first where a program is, even one that
// cannot run: that is a failure of the run, not a missing tool); never PATH.
std::optional<std::string> find_docker();

std::chrono::milliseconds docker_time_limit(const std::vector<std::string>& args);

// Standard output, or "docker <first arg>: <runner failure>" / "docker <first arg> falhou: <stderr>".
Result<std::string, std::string> run_docker(const std::vector<std::string>& args);

// Whether the tool answers for its server: true when it names the server's version; false
// when it is not installed or says its server is not running; the fault, naming docker,
// when it is there and could not run, gave no answer in time, failed otherwise, flooded its
// output, or answered with something that is no version (nothing at all included).
Result<bool, ToolFault> docker_ready();
// docker_ready() answered true.
bool docker_available();

// `io` when the tool fails or answers what is not its usage table / image list.
CoreResult<DockerUsage> measure_build_cache();
CoreResult<DockerUsage> measure_dangling_images();
DockerUsage parse_build_cache(std::string_view system_df);
DockerUsage parse_dangling_images(std::string_view images);

// Lines "id<TAB>finished<TAB>size" for every exited container: the ids and sizes come
// from `ps`, the finish times from `inspect` (ps has no finish time).
CoreResult<std::string> stale_container_listing();
// Pairs `ps` lines ("id<TAB>size") with `inspect` lines ("full id<TAB>finished").
std::string join_stale_listing(std::string_view ps_output, std::string_view inspect_output);

StaleContainers list_stale_containers(std::string_view listing, std::int64_t now_secs);
// A finish text such as "2015-07-03 02:39:00.390284991 +0000 UTC" as Unix seconds.
std::optional<std::int64_t> docker_finish_seconds(std::string_view finished);

// "1.5GB", "512kB", "12B", "123": bytes; anything unreadable is 0.
std::uint64_t parse_docker_size(std::string_view text);

std::string docker_pseudo_path(std::string_view id);

// The listing commands, for callers that show or test them.
std::vector<std::string> stale_ps_args();
std::vector<std::string> stale_inspect_args(const std::vector<std::string>& ids);

}  // namespace nimbra

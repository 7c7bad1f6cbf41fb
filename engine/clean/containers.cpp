/*
 * Runs the docker client to measure reclaimable space: the build cache, dangling images, and
 * exited containers older than kStaleContainerAgeSecs. Each measurement runs the tool through
 * run_docker, checks that the answer has the shape of the tool's own listing, and only then parses
 * it, so an answer of the wrong shape becomes an io error rather than a zero. Stale containers
 * take two calls: ps lists exited ids and sizes, then inspect on those ids gives finish times.
 * join_stale_listing merges the two into id, finish and size lines, which list_stale_containers
 * filters against a caller-supplied current time. docker_ready separates a missing tool or stopped
 * server (false) from a failing or unreadable answer (error).
 */
#include "engine/clean/containers.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/runner.h"
#include "base/system_roots.h"
#include "engine/core/text.h"
#include "engine/core/tool_presence.h"

namespace nimbra {
namespace {

// Ids are passed to the tool as arguments: only what the tool itself prints for an id (up
// to 64 hexadecimal digits) is taken, so a line can never turn into an option or a name.
bool is_container_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Runs of whitespace collapse and edges yield no empty pieces: "  a  b " gives {"a","b"}, and
// empty or all-blank text gives an empty vector.
std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_space(text[j])) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Unlike split_whitespace, empty fields are kept: "a\t\tb" gives three pieces and "" gives one
// empty piece, so callers' field counts include empty fields.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (true) {
    std::size_t j = text.find(sep, i);
    if (j == std::string_view::npos) {
      out.push_back(text.substr(i));
      return out;
    }
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
}

// Strips a trailing '\r' so CRLF output reads the same; a final newline still yields one trailing
// empty line, which callers skip after trimming.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out = split(text, '\n');
  for (auto& l : out)
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return out;
}

// Matches are found left to right without overlap, and the scan resumes after each replaced match:
// replacing "aa" in "aaa" gives one replacement.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size())
    out.append(text.substr(pos, hit - pos)).append(to);
  out.append(text.substr(pos));
  return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// from_chars takes no leading '+', so a single one is dropped first; '-' is accepted. Trailing
// characters or overflow give nullopt: "+12" is 12, "12x" fails.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Leap years in 1..=year, for year >= 0.
std::int64_t leaps_through(std::int64_t year) { return year / 4 - year / 100 + year / 400; }

// What the client says when its server is not running (Docker Desktop not started).
constexpr std::string_view kServerNotRunning[] = {"Cannot connect to the Docker daemon", "Is the docker daemon running"};

}  // namespace

// Looks in the three known install locations in this order and returns whichever one first_present
// picks.
std::optional<std::string> find_docker() {
  return first_present({tools::docker_usr_local, tools::docker_homebrew, tools::docker_desktop});
}

// The checks run in order: "version" wins first, then "prune" anywhere in the arguments, so
// "system prune" gets 600 s although it starts with "system". "rm" gets 60 s, and everything else,
// including no arguments, gets 30 s.
std::chrono::milliseconds docker_time_limit(const std::vector<std::string>& args) {
  using std::chrono::seconds;
  if (args.empty()) return seconds(30);
  if (args.front() == "version") return seconds(4);
  for (const auto& a : args)
    if (a == "prune") return seconds(600);
  if (args.front() == "rm") return seconds(60);
  return seconds(30);
}

// A missing client is reported with the ENOENT error text. A non-zero exit yields the trimmed
// stderr, and the first argument only labels the messages.
Result<std::string, std::string> run_docker(const std::vector<std::string>& args) {
  std::string first = args.empty() ? std::string() : args.front();
  auto program = find_docker();
  if (!program) return err("docker " + first + ": falha ao executar: " + CoreError::os_error_text(ENOENT));
  auto out = run_with_timeout(CommandSpec{*program, args, {}, {}}, docker_time_limit(args));
  if (!out) return err("docker " + first + ": " + out.error());
  if (!out->success) return err("docker " + first + " falhou: " + std::string(trim(out->stderr)));
  return std::move(out->stdout);
}

namespace {
// Must start with a digit, be at most 64 characters, and use only letters, digits and ".-+~":
// "24.0.7" passes, while "" or an error sentence fails.
bool names_a_version(std::string_view text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())) || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '~';
  });
}
}  // namespace

// Returns false when no client is found or its server is not running, true when the server answers
// with a version, and a ToolFault for every other outcome.
Result<bool, ToolFault> docker_ready() {
  auto program = find_docker();
  if (!program) return false;
  const std::vector<std::string> args = {"version", "--format", "{{.Server.Version}}"};
  auto run = run_to_exit(CommandSpec{*program, args, {}, {}}, docker_time_limit(args));
  if (!run) return err(ToolFault::of_run(*program, "version", run.error()));
  const std::string complaint = lossy_utf8(run->err);
  if (!run->success()) {
    // Installed, its server not started: Docker is not available, nothing failed.
    for (std::string_view mark : kServerNotRunning)
      if (run->exited && complaint.find(mark) != std::string::npos) return false;
    std::string_view said = trim(complaint);
    return err(ToolFault::failed(*program, "version", exit_status_text(*run) + (said.empty() ? "" : ": " + std::string(said))));
  }
  // Answered, but not with a version: what the tool said cannot be read, which is neither
  // "not running" nor "ready".
  if (!names_a_version(trim(run->out))) return err(ToolFault::unreadable(*program, "version"));
  return true;
}

// Folds every ToolFault into false, so callers lose the difference between "not running" and
// "answer could not be read".
bool docker_available() {
  auto ready = docker_ready();
  return ready && *ready;
}

DockerUsage parse_build_cache(std::string_view system_df) {
  DockerUsage usage;
  for (auto line : lines(system_df)) {
    std::string lower(line);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower.find("build cache") == std::string::npos && lower.find("build-cache") == std::string::npos) continue;
    auto pieces = split_whitespace(line);
    if (pieces.size() <= 4) continue;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
      if (std::isdigit(static_cast<unsigned char>(it->front()))) {
        usage.bytes = parse_docker_size(*it);
        break;
      }
    }
    break;
  }
  usage.count = usage.bytes > 0 ? 1 : 0;
  return usage;
}

// Each non-blank line counts as one image; its second field is the size, and a line without one
// adds 0 bytes.
DockerUsage parse_dangling_images(std::string_view images) {
  DockerUsage usage;
  for (auto line : lines(images)) {
    line = trim(line);
    if (line.empty()) continue;
    usage.count += 1;
    auto pieces = split_whitespace(line);
    usage.bytes += parse_docker_size(pieces.size() >= 2 ? pieces[1] : std::string_view("0"));
  }
  return usage;
}

namespace {
// Uses the same case-insensitive match as parse_build_cache, so a matching row with too few fields
// passes here and then measures 0 bytes.
bool lists_a_build_cache(std::string_view system_df) {
  for (auto line : lines(system_df)) {
    std::string lower(line);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower.find("build cache") != std::string::npos || lower.find("build-cache") != std::string::npos) return true;
  }
  return false;
}

// Every non-blank line must be exactly "id size", where the id is hex of at most 64 digits after
// an optional "sha256:" and the size starts with a digit. Empty output passes, meaning no dangling
// images.
bool lists_only_images(std::string_view images) {
  for (auto line : lines(images)) {
    line = trim(line);
    if (line.empty()) continue;
    auto pieces = split_whitespace(line);
    std::string_view id = pieces.size() == 2 ? pieces[0] : std::string_view();
    if (id.starts_with("sha256:")) id.remove_prefix(7);
    // The id test runs first: id is empty unless there are exactly two fields, so pieces[1] is
    // read only when it exists.
    if (!is_container_id(id) || !std::isdigit(static_cast<unsigned char>(pieces[1].front()))) return false;
  }
  return true;
}
}  // namespace

// The usage only from an answer the tool gives: one that is not (no build cache row, an image
// line that is no id and size) is a reading that failed, never a count of what is there.
CoreResult<DockerUsage> measure_build_cache() {
  auto out = run_docker({"system", "df"});
  if (!out) return err(CoreError::io(out.error()));
  if (!lists_a_build_cache(*out)) return err(CoreError::io("docker system: " + std::string(kUnreadableAnswer)));
  return parse_build_cache(*out);
}

CoreResult<DockerUsage> measure_dangling_images() {
  auto out = run_docker({"images", "-f", "dangling=true", "--format", "{{.ID}} {{.Size}}"});
  if (!out) return err(CoreError::io(out.error()));
  if (!lists_only_images(*out)) return err(CoreError::io("docker images: " + std::string(kUnreadableAnswer)));
  return parse_dangling_images(*out);
}

// Lists only exited containers, as a tab-separated short id and size line for each.
std::vector<std::string> stale_ps_args() {
  return {"ps", "-a", "--filter", "status=exited", "--format", "{{.ID}}\t{{.Size}}"};
}

// The ids follow the fixed arguments; stale_container_listing passes only ids that pass
// is_container_id.
std::vector<std::string> stale_inspect_args(const std::vector<std::string>& ids) {
  std::vector<std::string> args{"inspect", "--format", "{{.Id}}\t{{.State.FinishedAt}}"};
  args.insert(args.end(), ids.begin(), ids.end());
  return args;
}

// ps prints short ids while inspect prints full ones, so each ps id is matched to the first
// inspect id that starts with it. ps lines with no match are dropped, and each match becomes
// "id\tfinish\tsize\n", for example "a1b2\t<finish>\t2B".
std::string join_stale_listing(std::string_view ps_output, std::string_view inspect_output) {
  std::vector<std::pair<std::string_view, std::string_view>> finished;  // full id, finish text
  for (auto line : lines(inspect_output)) {
    line = trim(line);
    auto tab = line.find('\t');
    if (line.empty() || tab == std::string_view::npos) continue;
    finished.emplace_back(trim(line.substr(0, tab)), trim(line.substr(tab + 1)));
  }
  std::string out;
  for (auto line : lines(ps_output)) {
    line = trim(line);
    if (line.empty()) continue;
    auto tab = line.find('\t');
    std::string_view id = trim(line.substr(0, tab));
    std::string_view size = tab == std::string_view::npos ? std::string_view("0") : trim(line.substr(tab + 1));
    // ps prints "2B (virtual 127MB)": the container's own bytes come first; the image's
    // shared bytes in the note are not freed by removing the container.
    size = trim(size.substr(0, size.find(" (")));
    if (id.empty()) continue;
    for (const auto& [full, when] : finished) {
      if (!full.starts_with(id)) continue;
      out.append(id).append("\t").append(when).append("\t").append(size).append("\n");
      break;
    }
  }
  return out;
}

// Empty ps output gives an empty listing (nothing stopped) and inspect is not run; only lines that
// all fail the id test count as unreadable.
CoreResult<std::string> stale_container_listing() {
  auto ps = run_docker(stale_ps_args());
  if (!ps) return err(CoreError::io(ps.error()));
  std::vector<std::string> ids;
  bool said_something = false;
  for (auto line : lines(*ps)) {
    line = trim(line);
    said_something = said_something || !line.empty();
    std::string_view id = trim(line.substr(0, line.find('\t')));
    if (is_container_id(id)) ids.emplace_back(id);
  }
  // Lines, none of them a container: not the tool's list, so no count of "none stopped".
  if (ids.empty() && said_something) return err(CoreError::io("docker ps: " + std::string(kUnreadableAnswer)));
  if (ids.empty()) return std::string();
  auto inspect = run_docker(stale_inspect_args(ids));
  if (!inspect) return err(CoreError::io(inspect.error()));
  return join_stale_listing(*ps, *inspect);
}

// Drops " UTC", turns a " +0000"/" -0000" zone into "Z" and remaining spaces into 'T', so "Y-M-D
// h:m:s" answers split like the ISO form. Month and day ranges are checked, but not day against
// month length.
std::optional<std::int64_t> docker_finish_seconds(std::string_view finished) {
  std::string text = replace_all(finished, " UTC", "");
  text = replace_all(text, " +0000", "Z");
  text = replace_all(text, " -0000", "Z");
  text = replace_all(text, " ", "T");
  std::string_view norm = trim(text);
  auto t = norm.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  auto date = split(norm.substr(0, t), '-');
  auto time = split(norm.substr(t + 1), ':');
  if (date.size() < 3 || time.size() < 2) return std::nullopt;
  auto year = parse_i64(date[0]);
  auto month = parse_u64(date[1]);
  auto day = parse_u64(date[2]);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  auto hour = parse_u64(time[0]);
  auto minute = parse_u64(time[1]);
  if (!hour || !minute) return std::nullopt;
  std::uint64_t secs = 0;
  // Only the leading digits of the seconds field are used, so a fraction and a zone suffix such as
  // ".123Z" are dropped.
  if (time.size() >= 3) {
    std::string_view third = time[2];
    std::size_t n = 0;
    while (n < third.size() && std::isdigit(static_cast<unsigned char>(third[n]))) ++n;
    if (n == 0) return std::nullopt;
    auto parsed = parse_u64(third.substr(0, n));
    if (!parsed) return std::nullopt;
    secs = *parsed;
  }
  // Days before each month in a common year; the leap day is added separately for March onward.
  static constexpr std::int64_t kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  __int128 days = 0;
  // Whole years count only after 1970. For 1972-03-01: 365*2 + leaps_through(1971) -
  // leaps_through(1969) = 730, then +59 +1 (leap) +0 = 790 days. __int128 keeps large years from
  // overflowing before the int64 check.
  if (*year > 1970) days = __int128(365) * (*year - 1970) + leaps_through(*year - 1) - leaps_through(1969);
  days += kDaysBefore[*month - 1];
  if (*month >= 3 && is_leap(*year)) days += 1;
  days += static_cast<__int128>(*day) - 1;
  __int128 total = days * 86400 + static_cast<__int128>(*hour) * 3600 + static_cast<__int128>(*minute) * 60 + secs;
  if (total > std::numeric_limits<std::int64_t>::max()) return std::nullopt;  // far in the future
  return static_cast<std::int64_t>(total);
}

// A negative now returns nothing. A line needs a hex id and a finish time that is not the
// "0001-01-01" zero time, is not later than now, and is at least kStaleContainerAgeSecs old. Sizes
// of the chosen containers are summed.
StaleContainers list_stale_containers(std::string_view listing, std::int64_t now_secs) {
  StaleContainers out;
  if (now_secs < 0) return out;
  for (auto line : lines(listing)) {
    line = trim(line);
    if (line.empty()) continue;
    auto fields = split(line, '\t');
    if (fields.size() < 2) continue;
    std::string_view id = trim(fields[0]);
    std::string_view finished = trim(fields[1]);
    std::string_view size = fields.size() >= 3 ? fields[2] : std::string_view("0");
    if (!is_container_id(id) || finished.empty() || finished.starts_with("0001-01-01")) continue;
    auto when = docker_finish_seconds(finished);
    if (!when || *when > now_secs) continue;
    if (now_secs - *when < kStaleContainerAgeSecs) continue;
    out.ids.emplace_back(id);
    out.total_bytes += parse_docker_size(size);
  }
  return out;
}

// All units are decimal, with "GiB" scaled like "GB". A bare "B" suffix means bytes ("512B" is
// 512), and a number with no suffix is read as a plain integer count of bytes. "1.5GB" becomes
// 1.5e9. Zero, negative or unparsable numbers give 0.
std::uint64_t parse_docker_size(std::string_view text) {
  text = trim(text);
  if (text.empty() || text == "0" || (text.size() == 2 && equals_ascii_ci(text, "0b"))) return 0;
  struct Unit {
    std::string_view suffix;
    double multiplier;
  };
  static constexpr Unit kUnits[] = {{"GB", 1e9}, {"GiB", 1e9}, {"MB", 1e6}, {"MiB", 1e6},
                                    {"kB", 1e3}, {"KB", 1e3},  {"KiB", 1e3}};
  double multiplier = 0;
  std::string_view number;
  for (const auto& u : kUnits) {
    if (text.ends_with(u.suffix)) {
      multiplier = u.multiplier;
      number = text.substr(0, text.size() - u.suffix.size());
      break;
    }
  }
  if (multiplier == 0) {
    if (text.back() == 'b' || text.back() == 'B') {
      multiplier = 1;
      number = text.substr(0, text.size() - 1);
    } else {
      return parse_u64(text).value_or(0);
    }
  }
  auto value = parse_size_number(trim(number));
  if (!value || *value <= 0) return 0;
  double bytes = multiplier * *value;
  // 2^64 cannot be cast to uint64_t without undefined behaviour, so anything at or above it
  // saturates to the maximum.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

std::string docker_pseudo_path(std::string_view id) {
  if (id == "docker_build_cache") return "docker://build-cache";
  if (id == "docker_dangling_images") return "docker://dangling-images";
  if (id == "docker_stopped_old") return "docker://stopped-containers-old";
  return "docker://unknown";
}

}  // namespace nimbra

#include "host/commands/updater.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/removal.h"
#include "host/commands/updater_archive.h"
#include "host/commands/updater_http.h"
#include "host/commands/updater_minisign.h"
#include "platform/exchange.h"
#include "platform/rename.h"
#include "platform/file_reads.h"

namespace nimbra::host {
namespace {

std::mutex g_mutex;
PendingUpdate* g_pending = nullptr;
UpdaterSettings g_settings;

constexpr std::chrono::seconds kRequestLimit{20};
constexpr std::size_t kMaxManifestBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxArchiveBytes = std::size_t{1} << 30;

std::string os_error(int errnum) { return std::strerror(errnum); }

// Removes a folder this run made beside the bundle; what cannot go stays hidden there.
void discard(const std::string& path) { (void)remove_path_permanently(path); }

// The download, read from the file it was written to; empty when it cannot be mapped.
class MappedFile {
 public:
  explicit MappedFile(int fd) {
    struct stat st;
    if (reads::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      error_ = errno;
      return;
    }
    data_ = at;
    size_ = static_cast<std::size_t>(st.st_size);
  }
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  int error() const { return error_; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  int error_ = 0;
};

// The hidden folder an install works in, beside the bundle: named for the bundle so that
// what a killed install left is known for ours; removed with everything in it at the end.
std::string staging_prefix(const std::string& bundle) { return "." + std::string(file_name(bundle)) + ".update-"; }

class StagingFolder {
 public:
  explicit StagingFolder(const std::string& bundle) : path_(parent_path(bundle) + "/" + staging_prefix(bundle) + "XXXXXX") {
    if (!::mkdtemp(path_.data())) {
      error_ = errno;
      path_.clear();
    }
  }
  ~StagingFolder() {
    if (!path_.empty()) discard(path_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int error_ = 0;
};

// Staging folders of earlier installs that were killed before they could remove theirs:
// folders only (a link by that name is not followed, nor removed), removed relative to the
// parent folder as it was listed.
void remove_stale_staging(const std::string& bundle) {
  const std::string prefix = staging_prefix(bundle);
  FolderLister parent = FolderLister::open(parent_path(bundle));
  if (!parent) return;
  std::vector<std::string> stale;
  while (const FolderEntry* e = parent.next())
    if (e->name.starts_with(prefix) && e->kind == nimbra::EntryKind::Folder) stale.emplace_back(e->name);
  for (const std::string& name : stale) (void)remove_entry_permanently_at(parent.fd(), name);
}

// The executable of the unpacked bundle must be there as a file before anything is swapped.
bool holds_program(const UnpackPlan& plan, const std::string& executable) {
  for (const PlannedEntry& e : plan.entries)
    if (e.path == executable && (e.kind == EntryKind::file || e.kind == EntryKind::hardlink)) return true;
  return false;
}

// Puts `staging` at `bundle`, keeping one whole application there at every moment when
// the file system can swap; answers an error text, empty on success. The old bundle is
// removed afterwards.
std::string swap_in(const std::string& staging, const std::string& bundle) {
  int rc = platform::exchange_paths(staging, bundle);
  if (rc == 0) {
    discard(staging);  // now the old bundle
    return {};
  }
  if (rc != ENOTSUP) return "cannot put the update in place: " + os_error(rc);
  // Two renames; on failure the old bundle goes back.
  const std::string old = staging + "-old";
  if (int e = platform::rename_no_replace(bundle, old)) return "cannot put the update in place: " + os_error(e);
  if (int e = platform::rename_no_replace(staging, bundle)) {
    (void)platform::rename_no_replace(old, bundle);
    return "cannot put the update in place: " + os_error(e);
  }
  discard(old);
  return {};
}

}  // namespace

void set_updater(PendingUpdate& pending, UpdaterSettings settings) {
  std::lock_guard lock(g_mutex);
  g_pending = &pending;
  g_settings = std::move(settings);
}

PendingUpdate* updater_pending() {
  std::lock_guard lock(g_mutex);
  return g_pending;
}

UpdaterSettings updater_settings() {
  std::lock_guard lock(g_mutex);
  return g_settings;
}

std::string update_target() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(__linux__)
  std::string os = "linux";
#elif defined(_WIN32)
  std::string os = "windows";
#else
  std::string os = "unknown";
#endif
#if defined(__aarch64__)
  return os + "-aarch64";
#elif defined(__x86_64__)
  return os + "-x86_64";
#elif defined(__i386__)
  return os + "-i686";
#elif defined(__arm__)
  return os + "-armv7";
#else
  return os + "-unknown";
#endif
}

std::optional<BundleLocation> bundle_of_executable(std::string_view executable) {
  if (executable.empty() || executable.front() != '/') return std::nullopt;
  std::vector<std::string> parts = path_components(executable);
  if (parts.size() < 4) return std::nullopt;
  std::size_t n = parts.size();
  const std::string& app = parts[n - 4];
  if (app.size() <= 4 || app.compare(app.size() - 4, 4, ".app") != 0 || parts[n - 3] != "Contents" ||
      parts[n - 2] != "MacOS")
    return std::nullopt;
  for (const std::string& p : parts)
    if (p == "..") return std::nullopt;
  BundleLocation where;
  for (std::size_t i = 0; i + 3 < n; ++i) {
    if (!parts[i].empty() && parts[i] != "/") where.bundle += "/" + parts[i];
  }
  where.executable = "Contents/MacOS/" + parts[n - 1];
  return where;
}

Result<std::optional<Release>, std::string> check_for_update(const UpdaterSettings& settings) {
  if (!is_https_url(settings.endpoint)) return err("the update endpoint must use HTTPS: " + settings.endpoint);
  HttpsRequest request;
  request.url = settings.endpoint;
  request.headers = {"Accept: application/json"};
  request.ca_file = settings.ca_file;
  request.connect_limit = kRequestLimit;
  request.total_limit = kRequestLimit;
  request.max_bytes = kMaxManifestBytes;
  auto response = https_get(request);
  if (!response) return err(response.error());
  if (response->status < 200 || response->status > 299)
    return err("Update check failed with status: " + std::to_string(response->status));
  return read_manifest(response->body, settings.current_version, settings.target);
}

Result<std::string, std::string> install_update(const UpdaterSettings& settings, const Release& release) {
  if (settings.bundle.empty())
    return err(std::string("this copy of Nimbra Pro does not run from an application bundle, so it cannot replace itself"));
  char resolved[PATH_MAX];
  if (!reads::realpath(settings.bundle.c_str(), resolved))
    return err("cannot find the installed application " + settings.bundle + ": " + os_error(errno));
  const std::string bundle = resolved;
  struct stat bundle_stat;
  if (reads::lstat(bundle.c_str(), &bundle_stat) != 0 || !S_ISDIR(bundle_stat.st_mode))
    return err("the installed application is not a folder: " + bundle);
  if (!is_https_url(release.url)) return err("the update's download address is not HTTPS: " + release.url);

  auto key = parse_minisign_public_key(settings.public_key);
  if (!key) return err("the application's update key is not usable: " + key.error());
  auto signature = parse_minisign_signature(release.signature);
  if (!signature) return err(signature.error());

  remove_stale_staging(bundle);
  StagingFolder staging(bundle);
  if (staging.error()) return err("cannot prepare the update beside " + bundle + ": " + os_error(staging.error()));
  // The download goes to a file as it arrives, never held in memory whole.
  const std::string download_path = staging.path() + "/download";
  const int download_fd = reads::open(download_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (download_fd < 0) return err("cannot prepare the update beside " + bundle + ": " + os_error(errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } download_closer{download_fd};

  HttpsRequest request;
  request.body_fd = download_fd;
  request.url = release.url;
  request.headers = {"Accept: application/octet-stream"};
  request.ca_file = settings.ca_file;
  request.connect_limit = kRequestLimit;
  // No limit on the whole transfer (a large bundle on a slow line takes longer), only on
  // a stalled one.
  request.stall_limit = kRequestLimit;
  request.max_bytes = kMaxArchiveBytes;
  auto download = https_get(request);
  if (!download) return err(download.error());
  if (download->status < 200 || download->status > 299)
    return err("Download request failed with status: " + std::to_string(download->status));
  MappedFile download_file(download_fd);
  if (download_file.error()) return err("cannot read the update's download: " + os_error(download_file.error()));
  const std::string_view bytes = download_file.bytes();

  // Nothing of the download is read as an archive before its signature holds.
  if (auto verified = minisign_verify(*key, *signature, bytes); !verified) return err(verified.error());

  auto entries = list_archive(bytes);
  if (!entries) return err(entries.error());
  auto plan = plan_unpack(*entries);
  if (!plan) return err(plan.error());
  if (!holds_program(*plan, settings.executable)) return err("the update does not contain " + settings.executable);

  const std::string app = staging.path() + "/app";
  if (::mkdir(app.c_str(), 0700) != 0) return err("cannot prepare the update beside " + bundle + ": " + os_error(errno));
  if (auto unpacked = unpack_archive(bytes, *plan, app); !unpacked) return err(unpacked.error());
  mode_t mode = plan->top_mode ? static_cast<mode_t>(plan->top_mode) : bundle_stat.st_mode;
  struct stat program;
  const std::string new_program = app + "/" + settings.executable;
  if (::chmod(app.c_str(), mode & 07777) != 0 || reads::lstat(new_program.c_str(), &program) != 0 ||
      !S_ISREG(program.st_mode))
    return err("the update does not contain " + settings.executable);
  // The new files reach the disk before they take the old ones' place.
  ::sync();
  if (std::string failed = swap_in(app, bundle); !failed.empty()) return err(failed);
  return bundle + "/" + settings.executable;
}

}  // namespace nimbra::host

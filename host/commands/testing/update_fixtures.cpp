/*
 * Builds the inputs of the update tests: paths into the fixture folder, tar.gz archives written in
 * memory with libarchive, minisign signatures made by running the minisign program on a temporary
 * copy of the bytes, and base64 text from libsodium.
 */
#include "host/commands/testing/update_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "base/testing/fixture.h"
#include "engine/core/runner.h"

namespace nimbra::testing {

std::string update_fixture(std::string_view name) {
  // Without the variable, the path is relative to the working directory.
  const char* top = std::getenv("NIMBRA_SOURCE_DIR");
  return std::string(top ? top : ".") + "/host/commands/testdata/update/" + std::string(name);
}

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  // A fixed 64 MiB buffer: libarchive writes into it and reports the bytes used, and the string is
  // trimmed to that count at the end.
  std::string out(64 << 20, '\0');
  size_t used = 0;
  if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("make_tar_gz: open");
  for (const TarEntry& t : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, t.path.c_str());
    archive_entry_set_perm(e, t.mode);
    // Every entry gets the same fixed modification time.
    archive_entry_set_mtime(e, 1'700'000'000, 0);
    switch (t.type) {
      case 'd': archive_entry_set_filetype(e, AE_IFDIR); break;
      // For links, `data` is the target; contents are written only for 'f' entries, after the
      // header.
      case 'l':
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, t.data.c_str());
        break;
      case 'h':
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, t.data.c_str());
        break;
      case 'p': archive_entry_set_filetype(e, AE_IFIFO); break;
      default:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(t.data.size()));
    }
    if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error("make_tar_gz: header " + t.path);
    if (t.type == 'f' && !t.data.empty()) archive_write_data(a, t.data.data(), t.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

std::string minisign_sign(const std::string& bytes, const std::string& key, bool legacy) {
  TempDir dir;
  write_file(dir / "update.tar.gz", bytes);
  CommandSpec spec{"/usr/bin/minisign",
                   {"-S", "-s", update_fixture(key + ".key"), "-m", dir / "update.tar.gz", "-x", dir / "sig",
                    "-t", "Nimbra Pro test update"},
                   {},
                   dir.path()};
  // "-l" goes right after "-S", at index 1.
  if (legacy) spec.args.insert(spec.args.begin() + 1, "-l");
  auto out = run_with_timeout(spec, std::chrono::seconds(30));
  // The message is minisign's standard error when it ran, or the runner's own error when it could
  // not run.
  if (!out || !out->success)
    throw std::runtime_error("minisign failed: " + (out ? out->stderr : out.error()));
  return read_file(dir / "sig");
}

std::string base64_encode(std::string_view bytes) {
  // The encoded length counts a terminating NUL, which is dropped below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace nimbra::testing

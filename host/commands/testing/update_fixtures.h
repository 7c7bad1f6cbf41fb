// Test helper for the self-update: the fixture folder (test authority, server certificate,
// minisign key pairs), tar.gz archives built in memory, and signatures made by Debian's
// minisign with the test keys.
//
//   std::string archive = make_tar_gz({{"Nimbra Pro.app/Contents/MacOS/nimbra-pro", 'f', "new"}});
//   std::string sig = minisign_sign(archive, "test");           // the .minisig text
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nimbra::testing {

// <source>/host/commands/testdata/update + "/" + name.
std::string update_fixture(std::string_view name);

struct TarEntry {
  std::string path;
  char type = 'f';       // 'f' file, 'd' folder, 'l' symbolic link, 'h' hard link, 'p' fifo
  std::string data;      // file contents, or the link's target
  unsigned mode = 0644;
};

std::string make_tar_gz(const std::vector<TarEntry>& entries);

// The .minisig text for `bytes` with the key pair `key` ("test" or "other"); `legacy`
// signs the bytes themselves instead of their hash.
std::string minisign_sign(const std::string& bytes, const std::string& key, bool legacy = false);

std::string base64_encode(std::string_view bytes);

}  // namespace nimbra::testing

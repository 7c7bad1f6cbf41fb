// libFuzzer harness: the minisign public-key and signature readers on any text, and a
// verification with whatever they accept (it must fail or pass, never crash). An input
// "key NUL signature NUL message" reaches the verification with all three chosen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/commands/updater_minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view key_text = text, sig_text = text, message = text;
  if (std::size_t a = text.find('\0'); a != std::string_view::npos) {
    key_text = text.substr(0, a);
    sig_text = text.substr(a + 1);
    if (std::size_t b = sig_text.find('\0'); b != std::string_view::npos) {
      message = sig_text.substr(b + 1);
      sig_text = sig_text.substr(0, b);
    }
  }
  auto key = nimbra::host::parse_minisign_public_key(key_text);
  auto sig = nimbra::host::parse_minisign_signature(sig_text);
  if (key && sig) (void)nimbra::host::minisign_verify(*key, *sig, message);
  return 0;
}

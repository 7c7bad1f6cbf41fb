// libFuzzer harness: the minisign public-key and signature readers on any text, and a
// verification with whatever they accept (it must fail or pass, never crash).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/commands/updater_minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = nimbra::host::parse_minisign_public_key(text);
  auto sig = nimbra::host::parse_minisign_signature(text);
  if (key && sig) (void)nimbra::host::minisign_verify(*key, *sig, text);
  if (sig) {
    nimbra::host::MinisignPublicKey zero;
    zero.key_id = sig->key_id;
    (void)nimbra::host::minisign_verify(zero, *sig, text.substr(0, size / 2));
  }
  return 0;
}

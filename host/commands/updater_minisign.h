// minisign public keys and signatures, and the check of a download against them (Ed25519
// through libsodium): the legacy form signs the file itself, the prehashed form ("ED") its
// BLAKE2b-512 hash. The trusted comment's own signature is checked too, as minisign does.
//
//   auto key = parse_minisign_public_key(ctx_key);      // the key file's text, or its base64
//   auto sig = parse_minisign_signature(manifest_sig);  // the .minisig text, or its base64
//   if (key && sig) if (auto ok = minisign_verify(*key, *sig, bytes); !ok) fail(ok.error());
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nimbra::host {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);
Result<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Checks `message` against the signature; fails with a text saying what did not match.
Result<void, std::string> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& sig,
                                          std::string_view message);

// The key id as minisign prints it (16 upper-case hex digits).
std::string key_id_text(const MinisignKeyId& id);

}  // namespace nimbra::host

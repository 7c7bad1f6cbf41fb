/*
 * Reads minisign public key and signature files and checks a message against them through
 * libsodium's Ed25519. Either file may be given as its text or as the base64 of the whole file;
 * file_text turns both into text, lines_of splits it, and the second line is decoded into a
 * two-byte algorithm tag, an eight-byte key id and the key or signature bytes. minisign_verify
 * compares the key ids, checks the signature over the message or its BLAKE2b-512 hash, and then
 * checks the global signature over the signature bytes followed by the trusted comment. libsodium
 * is started once, through sodium_ready, before its first use.
 */
#include "host/commands/updater_minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace nimbra::host {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The function-local static runs sodium_init only once, and its result is kept; a failed start is
// not tried again.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard base64 (padding required), nothing else in the text.
std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four base64 characters give at most three bytes, so text.size()/4*3 is enough for padded
  // input, and 3 more bytes are spare room. For 56 characters that is 42 + 3 = 45 bytes.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // With no characters to ignore, any white space or line break inside the text makes decoding
  // fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // sodium_base642bin may stop before the end of the text; this check refuses any text that has
  // characters after the decoded part.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

// The lines of a key or signature file: "\n" or "\r\n" endings, a last line end optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The file's text: given as is, or as the base64 of the whole file.
std::optional<std::string> file_text(std::string_view text) {
  // Text that starts with the untrusted-comment prefix is taken as the file itself and is never
  // tried as base64.
  if (text.substr(0, kUntrusted.size()) == kUntrusted) return std::string(text);
  std::string_view trimmed = text;
  // Trailing line ends and spaces are cut before decoding, because the strict decoder refuses
  // them.
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' '))
    trimmed.remove_suffix(1);
  auto decoded = base64_decode(trimmed);
  // The decoded bytes must themselves start like a minisign file, so valid base64 of any other
  // text, such as "hello", is refused.
  if (!decoded || decoded->substr(0, kUntrusted.size()) != kUntrusted) return std::nullopt;
  return decoded;
}

// Copies N bytes with no bounds check; each caller first checks the decoded size covers offset +
// N.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, const std::string& from, std::size_t offset) {
  std::memcpy(to.data(), from.data() + offset, N);
}

}  // namespace

// Prints the bytes from last to first, high nibble first. For example, bytes 01 02 03 04 05 06 07
// 08 print as "0807060504030201".
std::string key_id_text(const MinisignKeyId& id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // minisign stores the id little-endian and prints it as one number.
  for (std::size_t i = id.size(); i-- > 0;) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 15];
  }
  return out;
}

// Any parse failure gives the same text. Lines after the second are ignored.
Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const std::string bad = "invalid minisign public key";
  auto file = file_text(text);
  if (!file) return err(bad);
  auto lines = lines_of(*file);
  if (lines.size() < 2) return err(bad);
  auto raw = base64_decode(lines[1]);
  // The 42 bytes are the "Ed" tag (2), the key id (8) and the Ed25519 public key (32), which is
  // why the copies start at offsets 2 and 10.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return err(bad);
  MinisignPublicKey key;
  copy_bytes(key.key_id, *raw, 2);
  copy_bytes(key.key, *raw, 10);
  return key;
}

// Needs four lines: the untrusted comment, the 74-byte payload, the trusted comment and the
// 64-byte global signature. The payload is a tag (2), a key id (8) and a signature (64).
Result<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  const std::string bad = "invalid minisign signature";
  auto file = file_text(text);
  if (!file) return err(bad);
  auto lines = lines_of(*file);
  if (lines.size() < 4) return err(bad);
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 74) return err(bad);
  MinisignSignature sig;
  // "Ed" signs the message itself and "ED" its hash. Any other tag gets its own error text, unlike
  // the other failures.
  if (raw->substr(0, 2) == "Ed")
    sig.prehashed = false;
  else if (raw->substr(0, 2) == "ED")
    sig.prehashed = true;
  else
    return err("unsupported minisign signature algorithm");
  copy_bytes(sig.key_id, *raw, 2);
  copy_bytes(sig.signature, *raw, 10);
  if (lines[2].substr(0, kTrusted.size()) != kTrusted) return err(bad);
  // The line has already lost any "\r", so the stored comment is exactly the signed text that
  // follows the prefix.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return err(bad);
  copy_bytes(sig.global_signature, *global, 0);
  return sig;
}

Result<void, std::string> minisign_verify(const MinisignPublicKey& key, const MinisignSignature& sig,
                                          std::string_view message) {
  if (!sodium_ready()) return err(std::string("the signature library could not start"));
  // Compared first so that a wrong key gives a message that names both ids. It does not replace
  // the signature check: a key with the same id but other bytes still fails below.
  if (sig.key_id != key.key_id)
    return err("the update was signed with key " + key_id_text(sig.key_id) + ", not with the application's key " +
               key_id_text(key.key_id));
  int rc;
  if (sig.prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so this is the BLAKE2b-512 digest, with no key, that the
    // prehashed form signs.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data());
  }
  // Runs only after the message's signature passes, so a changed archive reports the contents and
  // not the comment.
  if (rc != 0) return err(std::string("the update's signature does not match its contents"));
  // The global signature covers the 64 signature bytes followed by the trusted comment, so editing
  // the comment alone makes only this second check fail.
  std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  global_message += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return err(std::string("the update signature's trusted comment does not match"));
  return {};
}

}  // namespace nimbra::host

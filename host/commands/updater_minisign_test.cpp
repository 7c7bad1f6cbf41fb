/*
 * Tests the minisign readers and minisign_verify against signatures made by the minisign tool
 * through the fixture helper minisign_sign, with the "test" and "other" key fixtures. One test
 * accepts both signature forms and both text and base64 inputs for key and signature. One refuses
 * a changed, a shortened or a wrongly keyed message and an edited trusted comment, and one feeds
 * both readers broken files of many kinds.
 */
#include "host/commands/updater_minisign.h"

#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "host/commands/testing/update_fixtures.h"

namespace nimbra::host {
namespace {

using testing::base64_encode;
using testing::minisign_sign;
using testing::read_file;
using testing::update_fixture;

// Parses the named .pub fixture from its text form.
MinisignPublicKey key(const std::string& name) {
  auto k = parse_minisign_public_key(read_file(update_fixture(name + ".pub")));
  EXPECT_TRUE(k) << k.error();
  return *k;
}

// Both forms that Debian's minisign writes verify; the application context keeps its key as
// the base64 of the key file, and a manifest may carry the signature file that way too.
TEST(UpdaterMinisign, VerifiesBothFormsMadeByMinisign) {
  const std::string message = "the archive bytes\n";
  const std::string pub_text = read_file(update_fixture("test.pub"));
  // minisign_sign makes the legacy form when its third argument is true, so `prehashed` must be
  // the opposite of it.
  for (bool legacy : {false, true}) {
    std::string sig_text = minisign_sign(message, "test", legacy);
    // Each signature is read both as the file text and as the base64 of the whole file, and each
    // pairs with both forms of the key, four combinations per form.
    for (const std::string& given : {sig_text, base64_encode(sig_text)}) {
      auto sig = parse_minisign_signature(given);
      ASSERT_TRUE(sig) << sig.error();
      EXPECT_EQ(sig->prehashed, !legacy);
      EXPECT_EQ(sig->trusted_comment, "Nimbra Pro test update");
      for (const std::string& key_text : {pub_text, base64_encode(pub_text)}) {
        auto k = parse_minisign_public_key(key_text);
        ASSERT_TRUE(k) << k.error();
        EXPECT_TRUE(minisign_verify(*k, *sig, message)) << legacy;
      }
    }
  }
  // The key id as minisign prints it in the key file's comment.
  std::string comment = pub_text.substr(0, pub_text.find('\n'));
  // The first line of the key file ends with the id, so key_id_text must print the bytes in the
  // same order minisign does.
  EXPECT_EQ(comment, "untrusted comment: minisign public key " + key_id_text(key("test").key_id));
}

TEST(UpdaterMinisign, RefusesChangedBytesOtherKeysAndChangedComments) {
  // A 100000-byte message, changed at one byte in the middle and then cut short by one byte, must
  // fail in both forms, the hashed one included.
  const std::string message(100'000, 'x');
  for (bool legacy : {false, true}) {
    std::string sig_text = minisign_sign(message, "test", legacy);
    auto sig = parse_minisign_signature(sig_text);
    ASSERT_TRUE(sig);

    std::string changed = message;
    changed[50'000] = 'y';
    auto tampered = minisign_verify(key("test"), *sig, changed);
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error(), "the update's signature does not match its contents");
    EXPECT_FALSE(minisign_verify(key("test"), *sig, message.substr(0, 99'999)));  // cut short

    auto other = minisign_verify(key("other"), *sig, message);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "the update was signed with key " + key_id_text(key("test").key_id) +
                                 ", not with the application's key " + key_id_text(key("other").key_id));

    // Same key id, other key: the signature itself fails.
    MinisignPublicKey forged = key("other");
    forged.key_id = key("test").key_id;
    EXPECT_FALSE(minisign_verify(forged, *sig, message));

    // Only the comment changes, so the first check still passes and the error must name the
    // trusted comment.
    auto comment_changed = *sig;
    comment_changed.trusted_comment += " (edited)";
    auto c = minisign_verify(key("test"), comment_changed, message);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), "the update signature's trusted comment does not match");
  }
}

TEST(UpdaterMinisign, RefusesMalformedText) {
  std::string good = minisign_sign("m", "test");
  // Gives line n of `good`, counting from 0, without its "\n": 1 is the payload, 3 the global
  // signature.
  auto line = [&](int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = good.find('\n', start) + 1;
    return good.substr(start, good.find('\n', start) - start);
  };
  std::string algo_changed = line(1);
  // Changes the second character of the base64 line, so the tag read from the decoded payload no
  // longer matches either accepted algorithm.
  algo_changed[1] = 'X';  // "RU..." → "RX...": another algorithm id
  // In order: empty text; text that is neither a file nor base64; a file cut before its trusted
  // comment; a third line without the trusted prefix; a payload shortened by four characters; a
  // global signature cut to 40 characters; a first line without the untrusted prefix, which is
  // then tried as base64 and fails; and base64 of text that is not a file.
  for (const std::string& bad :
       {std::string(""), std::string("garbage"), good.substr(0, good.find("trusted comment")),
        "untrusted comment: x\n" + line(1) + "\nnot a trusted comment\n" + line(3) + "\n",
        "untrusted comment: x\n" + line(1).substr(4) + "\ntrusted comment: t\n" + line(3) + "\n",
        "untrusted comment: x\n" + line(1) + "\ntrusted comment: t\n" + line(3).substr(0, 40) + "\n",
        "comment: x\n" + line(1) + "\ntrusted comment: t\n" + line(3) + "\n", base64_encode("hello")}) {
    EXPECT_FALSE(parse_minisign_signature(bad)) << bad;
  }
  auto other_algo = parse_minisign_signature("untrusted comment: x\n" + algo_changed + "\ntrusted comment: t\n" +
                                             line(3) + "\n");
  EXPECT_FALSE(other_algo);

  std::string pub = read_file(update_fixture("test.pub"));
  // The second line of the key file, which holds the base64 key payload.
  std::string pub_line = pub.substr(pub.find('\n') + 1);
  pub_line = pub_line.substr(0, pub_line.find('\n'));
  // In order: empty text; one line only; the payload line alone, which is tried as base64 of a
  // whole file; a payload cut to 20 characters; a payload whose first two characters are replaced;
  // and the base64 key file with a "!" after it, which the strict decoder refuses.
  for (const std::string& bad : {std::string(""), std::string("untrusted comment: only one line\n"), pub_line,
                                 "untrusted comment: k\n" + pub_line.substr(0, 20) + "\n",
                                 "untrusted comment: k\nRU" + pub_line.substr(2) + "\n", base64_encode(pub) + "!"}) {
    EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
  }
}

}  // namespace
}  // namespace nimbra::host

// The FIPS 180-4 example messages and the long message of the test vectors, and a message fed in
// pieces that straddle the 64-byte blocks.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tvm {
namespace {

TEST(Sha256, FipsVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The 56-byte message is an edge case: the padding needs at least 9 more bytes, which makes 65
  // and spills into a second block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The size names the failing case without printing a million letters.
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.message), c.digest) << c.message.size();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  // The bytes repeat only after 256, so neighbouring blocks differ and a swapped pair would show.
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7);
  // 300 bytes are four blocks and 44 bytes, so only the buffer's fill between calls varies: 64
  // stays aligned, 63 and 65 drift by a byte, 129 spans two blocks and more.
  for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 129u}) {
    Sha256 sha;
    // substr shortens the last piece: with 129 the third starts at 258 and holds 42 bytes.
    for (size_t at = 0; at < message.size(); at += piece)
      sha.Update(std::string_view(message).substr(at, piece));
    std::string hex;
    for (uint8_t b : sha.Finish()) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    EXPECT_EQ(hex, Sha256Hex(message)) << piece;
  }
}

}  // namespace
}  // namespace tvm

/*
 * Checks the digest, Base64 and random byte helpers against known answers and by round trips. The
 * digest tests compare hex text, and one checks the raw digest's length. The Base64 tests go both
 * ways, then feed the decoder malformed text, for which it must return nullopt and no partial
 * result. The cases share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/Digest.h"

namespace {

TEST(Digest, MD5MatchesRFC1321) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors) EXPECT_EQ(sec::md5Hex(input), digest) << input;
    // UTF-8 bytes, not characters: "é" is C3 A9.
    EXPECT_EQ(sec::md5Hex("\xC3\xA9"), sec::md5Hex(std::string{'\xC3', '\xA9'}));
    // The same letter as a single Latin-1 byte must hash differently, which shows that no
    // character conversion takes place.
    EXPECT_NE(sec::md5Hex("\xC3\xA9"), sec::md5Hex("\xE9"));
}

TEST(Digest, SHA256MatchesFIPS180) {
    EXPECT_EQ(sec::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sec::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes need a second block: with the padding byte and the 8-byte length they come to
    // 65, one more than a block of 64.
    EXPECT_EQ(sec::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sec::sha256("abc").size(), 32u);
}

TEST(Base64, RFC4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(sec::base64Encode(plain), encoded) << plain;
        EXPECT_EQ(sec::base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, BinaryAndLongInputsRoundTripOnOneLine) {
    std::string bytes;
    // 37 is odd, so any 256 consecutive values of i produce every byte value once.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 37 % 256);
    bytes += std::string(3, '\0');
    const std::string encoded = sec::base64Encode(bytes);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    // 1003 bytes make 335 groups, the last one padded, so 1340 characters.
    EXPECT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(sec::base64Decode(encoded), bytes);
    EXPECT_EQ(sec::base64Encode(fnd::Bytes{0xFB, 0xFF}), "+/8=");
    EXPECT_EQ(sec::base64Decode("+/8="), std::string("\xFB\xFF"));
}

TEST(Base64, DecodeRejectsInvalidInput) {
    // Besides wrong padding, whitespace and the URL alphabet, the last two have stray bits: the
    // 'h' of "Zh==" ends in 0001 where "Zg==" has 0000, and the '9' of "Zm9=" ends in 01.
    for (const char* invalid : {"Zg=", "Zg", "Z", "Z===", "====", "=Zm9", "Zm=v", "Zg==Zg==", "Zm9v====",
                                "Zm9v\n", " Zm9v", "Zm9 v", "Zm-v", "Zm_v", "Zm9v\r\n", "Zh==", "Zm9="}) {
        EXPECT_EQ(sec::base64Decode(invalid), std::nullopt) << '"' << invalid << '"';
    }
    // The explicit length carries the NUL bytes to the decoder; as a plain C string the input
    // would end after "Zm9v", which is valid.
    EXPECT_EQ(sec::base64Decode(std::string("Zm9v\0\0\0\0", 8)), std::nullopt);
}

TEST(RandomBytes, HaveTheAskedSizeAndDiffer) {
    auto a = sec::randomBytes(32);
    auto b = sec::randomBytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    // Asking for no bytes succeeds with an empty result and is not reported as a failure.
    EXPECT_EQ(sec::randomBytes(0), fnd::Bytes{});
}

}  // namespace

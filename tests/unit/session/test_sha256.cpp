// SHA-256 on the standard's examples, fed whole and in pieces, and of a file.
// sha256_reference.py checks many more lengths against Python's hashlib.
#include "session/sha256.h"
#include "test_support.h"

#include <algorithm>
#include <string>

using namespace whetstone;

namespace {

struct Vector {
    std::string message;
    const char* digest;
};

// The file test below takes the entry at index 2, so the order matters. That message is 56 bytes
// long: with SHA-256's padding byte and 8-byte length it comes to 65, so the padding spills into a
// second 64-byte block.
const Vector vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, StandardExamples)
{
    for (const Vector& vector : vectors) {
        EXPECT_EQ(sha256_hex(vector.message.data(), vector.message.size()), vector.digest)
            << vector.message.size() << " bytes";
        // Fed in uneven pieces, across the 64-byte blocks.
        Sha256 hash;
        size_t from = 0;
        // The pieces run 1, 4, 13, 40, 24, 73 and so on. They stay between 1 and 97, so the loop
        // always advances. The 56-byte message is fed as 1, 4, 13 and then the 38 bytes left. An
        // empty message skips the loop, so hex() is called with nothing added.
        for (size_t piece = 1; from < vector.message.size(); piece = piece * 3 % 97 + 1) {
            const size_t take = std::min(piece, vector.message.size() - from);
            hash.add(vector.message.data() + from, take);
            from += take;
        }
        EXPECT_EQ(hash.hex(), vector.digest) << vector.message.size() << " bytes in pieces";
    }
}

class Sha256File : public ScratchDirectory {};

TEST_F(Sha256File, WholeFileAndMissingFile)
{
    write_file("message", vectors[2].message);
    const Outcome<std::string> digest = file_sha256("message");
    // The digest may be read only on success, so a failure has to end the test here.
    ASSERT_TRUE(digest) << digest.failure().message;
    EXPECT_EQ(*digest, vectors[2].digest);
    const Outcome<std::string> missing = file_sha256("missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().status, exit_failed);
    EXPECT_FALSE(missing.failure().message.empty());
}

}  // namespace

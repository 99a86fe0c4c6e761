/*
 * Computes SHA-256 incrementally. Input of any size is gathered into a 64-byte block, and each
 * full block is folded into the eight state words; hex() then pads through the same path and
 * prints the state. The two free functions wrap one hash object each, for a buffer in memory and
 * for a file read in pieces.
 */
#include "sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace whetstone {

namespace {

const uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs n from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t rotate_right(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

// Sums here rely on uint32_t wrapping modulo 2^32.
void Sha256::compress(const unsigned char block[64])
{
    uint32_t w[64];
    // Bytes are joined big-endian whatever the host's order: 61 62 63 80 becomes 0x61626380.
    for (size_t t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 =
            rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 =
            rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t t1 = h + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) +
                            ((e & f) ^ (~e & g)) + round_constants[t] + w[t];
        const uint32_t t2 = (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) +
                            ((a & b) ^ (a & c) ^ (b & c));
        // Shifted from the last variable down, so each takes its neighbour's old value; e needs d
        // before d is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the old state rather than replacing it, which chains each block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::add(const void* bytes, size_t size)
{
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    length_ += size;
    while (size > 0) {
        // Takes what fits in the block: with 60 bytes held and 10 given, 4 complete the block and
        // 6 start the next.
        const size_t take = size < 64 - filled_ ? size : 64 - filled_;
        std::memcpy(block_ + filled_, in, take);
        filled_ += take;
        in += take;
        size -= take;
        if (filled_ == 64) {
            compress(block_);
            // Emptied at once, so between calls filled_ is below 64 and there is room for at least
            // one byte.
            filled_ = 0;
        }
    }
}

std::string Sha256::hex()
{
    // Taken before the padding, since add() counts padding bytes in length_ too.
    const uint64_t bits = length_ * 8;
    const unsigned char one = 0x80, zero = 0;
    // Padding ends 8 bytes short of a block. For 3 bytes, the 0x80 and 52 zeros reach 56; for 60
    // bytes, the zeros finish that block and fill 56 bytes of another. This changes the state, so
    // a second call would give a different digest.
    add(&one, 1);
    while (filled_ != 56) add(&zero, 1);
    unsigned char length[8];
    // Most significant byte first, as the final 8 bytes that complete and compress the last block.
    for (int k = 0; k < 8; ++k) length[k] = static_cast<unsigned char>(bits >> (56 - 8 * k));
    add(length, 8);
    std::string text;
    char digits[9];
    for (uint32_t word : state_) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
        text += digits;
    }
    return text;
}

std::string sha256_hex(const void* bytes, size_t size)
{
    Sha256 hash;
    hash.add(bytes, size);
    return hash.hex();
}

Outcome<std::string> file_sha256(const char* name)
{
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return Failure{exit_failed, std::strerror(errno)};
    Sha256 hash;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) hash.add(buffer, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool failed = std::ferror(file) != 0;
    // Copied before fclose, which may change errno.
    const std::string reason = failed ? std::strerror(errno) : "";
    std::fclose(file);
    if (failed) return Failure{exit_failed, reason};
    return hash.hex();
}

}  // namespace whetstone

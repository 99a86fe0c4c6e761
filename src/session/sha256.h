// SHA-256 (FIPS 180-4), for the digest of the program's own executable that
// the ranks of a cluster run compare: the same build everywhere, byte for byte.
#pragma once

#include "output/failure.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace whetstone {

class Sha256 {
public:
    Sha256();
    void add(const void* bytes, size_t size);
    // The digest of everything added, as 64 lower-case hexadecimal digits;
    // ends the hashing.
    std::string hex();

private:
    void compress(const unsigned char block[64]);

    uint32_t state_[8];
    unsigned char block_[64];
    size_t filled_ = 0;
    uint64_t length_ = 0;
};

std::string sha256_hex(const void* bytes, size_t size);

// The digest of the whole file `name`, or the failure whose message is the
// system's reason when it cannot be read.
Outcome<std::string> file_sha256(const char* name);

}  // namespace whetstone

// Prints the SHA-256 of each file named, one per line, for
// sha256_reference.py to check against Python's hashlib.
#include "session/sha256.h"

#include <cstdio>

using namespace whetstone;

int main(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k) {
        const Outcome<std::string> digest = file_sha256(argv[k]);
        if (!digest) {
            std::fprintf(stderr, "%s: %s\n", argv[k], digest.failure().message.c_str());
            return 1;
        }
        std::printf("%s\n", digest->c_str());
    }
    return 0;
}

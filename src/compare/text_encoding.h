// Results files as editors save them: a UTF-8 byte order mark, or UTF-16 in
// either byte order with its mark. Reports are otherwise ASCII, so the
// readers see UTF-8 text whatever the file's encoding.
#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace whetstone {

enum class TextEncoding { utf8, utf16_little_endian, utf16_big_endian };

// The encoding that the first bytes of a stream name by their byte order
// mark, and the mark's length in bytes (0 when there is none: UTF-8).
TextEncoding encoding_of(const std::string& head, size_t& mark_length);

// The stream's text as UTF-8, read in bounded memory: `head` (the bytes
// already taken from `in`, after the byte order mark) and then the rest of
// `in`, decoded from UTF-16. An unpaired surrogate, and a last odd byte,
// become U+FFFD.
class Utf16Reader : public std::streambuf {
public:
    Utf16Reader(std::istream& in, std::string head, bool big_endian);
    bool failed() const { return failed_; }

protected:
    int_type underflow() override;

private:
    bool next_unit(unsigned& unit);
    void append_utf8(unsigned code_point);

    std::istream& in_;
    std::string pending_;  // bytes not yet decoded: head first
    size_t pending_at_ = 0;
    bool big_endian_;
    int held_ = -1;  // a unit read after a lone high surrogate, not yet decoded
    bool failed_ = false;
    std::string decoded_;
};

}  // namespace whetstone

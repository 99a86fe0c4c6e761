/*
 * Turns a results file's bytes into UTF-8 text. encoding_of picks the encoding from the first
 * bytes; for UTF-16, underflow draws 16-bit units from next_unit, joins surrogate pairs and fills
 * decoded_, which becomes the stream's get area. Bytes wait in pending_ between reads, and a unit
 * read too far waits in held_, so neither a unit nor a pair is lost at a chunk boundary.
 */
#include "text_encoding.h"
#include "output/utf8_text.h"

namespace whetstone {

namespace {

const size_t chunk_bytes = 65536;

}  // namespace

// A head shorter than a mark, even an empty one, matches nothing and counts as UTF-8 with no mark.
TextEncoding encoding_of(const std::string& head, size_t& mark_length)
{
    mark_length = 0;
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        mark_length = 3;
    } else if (head.compare(0, 2, "\xFF\xFE") == 0) {
        mark_length = 2;
        return TextEncoding::utf16_little_endian;
    } else if (head.compare(0, 2, "\xFE\xFF") == 0) {
        mark_length = 2;
        return TextEncoding::utf16_big_endian;
    }
    return TextEncoding::utf8;
}

Utf16Reader::Utf16Reader(std::istream& in, std::string head, bool big_endian)
    : in_(in), pending_(std::move(head)), big_endian_(big_endian)
{
}

// One 16-bit unit; false at the end of the stream. A last odd byte is kept
// in pending_ for underflow to replace.
bool Utf16Reader::next_unit(unsigned& unit)
{
    if (pending_.size() - pending_at_ < 2) {
        // Decoded bytes go before more are appended, which keeps pending_ from growing with the
        // file.
        pending_.erase(0, pending_at_);
        pending_at_ = 0;
        if (in_) {
            char chunk[chunk_bytes];
            in_.read(chunk, sizeof chunk);
            pending_.append(chunk, static_cast<size_t>(in_.gcount()));
            if (in_.bad()) failed_ = true;
        }
        if (pending_.size() < 2) return false;
    }
    const unsigned first = static_cast<unsigned char>(pending_[pending_at_]);
    const unsigned second = static_cast<unsigned char>(pending_[pending_at_ + 1]);
    pending_at_ += 2;
    // Bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian.
    unit = big_endian_ ? (first << 8 | second) : (second << 8 | first);
    return true;
}

void Utf16Reader::append_utf8(unsigned code_point)
{
    whetstone::append_utf8(decoded_, code_point);
}

std::streambuf::int_type Utf16Reader::underflow()
{
    decoded_.clear();
    unsigned unit = 0;
    while (decoded_.size() < chunk_bytes) {
        if (held_ >= 0) {
            unit = static_cast<unsigned>(held_);
            held_ = -1;
        } else if (!next_unit(unit)) {
            break;
        }
        if (unit >= 0xD800 && unit < 0xDC00) {
            unsigned low = 0;
            if (next_unit(low)) {
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
                held_ = static_cast<int>(low);  // decoded on its own next
            }
            append_utf8(replacement_character);
            continue;
        }
        append_utf8(unit >= 0xDC00 && unit < 0xE000 ? replacement_character : unit);
    }
    // Only once all earlier text has been handed out; marking the byte as consumed makes the next
    // call return end of file.
    if (decoded_.empty() && pending_.size() - pending_at_ == 1) {
        pending_at_ = pending_.size();  // the last odd byte
        append_utf8(replacement_character);
    }
    if (decoded_.empty()) return traits_type::eof();
    setg(&decoded_[0], &decoded_[0], &decoded_[0] + decoded_.size());
    // to_int_type keeps a byte above 0x7F from turning negative and passing for end of file.
    return traits_type::to_int_type(decoded_[0]);
}

}  // namespace whetstone

/*
 * Makes, reads and writes 16-byte identifiers. New ones are filled from the kernel's random source
 * and then stamped with version and variant bits. The parser and the text writer undo each other,
 * except that letters come back in upper case.
 */
#include "foundation/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "foundation/Strings.h"

namespace fnd {

namespace {

// A getrandom call may be interrupted or deliver fewer bytes than asked, so done carries the
// progress over, and the fallback fills just the bytes still missing.
void fillRandom(std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::getrandom(data + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < size) {
        // getrandom is missing (very old kernels): random_device reads the same source.
        std::random_device device;
        for (; done < size; ++done) data[done] = static_cast<std::uint8_t>(device());
    }
}

}  // namespace

UUID UUID::random() {
    UUID uuid;
    fillRandom(uuid.bytes_.data(), uuid.bytes_.size());
    // Keeps the random low half: 0xAB becomes 0x4B, so the third text group starts with "4".
    uuid.bytes_[6] = static_cast<std::uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes_[8] = static_cast<std::uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexDigitValue(text[i]);
        // Reading i + 1 stays in bounds: the length is 36, and each run between separators has an
        // even number of digits.
        int lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        uuid.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return uuid;
}

std::string UUID::string() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes_[i] >> 4];
        out += kHex[bytes_[i] & 15];
    }
    return out;
}

std::string makeUUIDString() {
    return UUID::random().string();
}

}  // namespace fnd

#pragma once
// Random (version 4) UUIDs from the kernel's random source, in the standard upper-case text form:
//   fnd::UUID::random().string()  -> "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" (36 characters)

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class UUID {
  public:
    static UUID random();
    // Accepts the 8-4-4-4-12 hex form in either case; nothing otherwise.
    static std::optional<UUID> parse(std::string_view text);

    std::string string() const;  // upper-case, with "-" separators
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    int version() const { return bytes_[6] >> 4; }

    bool operator==(const UUID&) const = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

// The same as UUID::random().string().
std::string makeUUIDString();

}  // namespace fnd

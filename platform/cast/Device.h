#pragma once
// A receiver on the network, as discovery reports it.

#include <cstdint>
#include <string>

namespace cast {

struct Device {
    std::string deviceID;      // stable identifier of the receiver
    std::string friendlyName;  // the name people gave it
    std::string modelName;
    std::string host;  // address to connect to
    std::uint16_t port = 8009;
    // The name its TLS certificate must carry: the host given in the configured list, or the host
    // name discovery reported for it.
    std::string certificateName;

    bool operator==(const Device&) const = default;
};

}  // namespace cast

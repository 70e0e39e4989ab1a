#pragma once
// Errors of the cast library: domain "VLCastError" and its codes. 4 and 21 are the codes callers
// act on (an invalid request, an application that no longer runs on the receiver).

namespace cast {

inline constexpr const char* kErrorDomain = "VLCastError";

enum ErrorCode : int {
    kErrorNetwork = 1,                 // the connection could not be made or broke
    kErrorTimeout = 2,                 // no answer in time (launch, join, authentication, heartbeat)
    kErrorDeviceAuthentication = 3,    // the receiver did not prove it is a trusted device
    kErrorInvalidRequest = 4,          // the receiver refused a request as invalid
    kErrorCancelled = 5,               // the request was replaced or the connection ended first
    kErrorProtocol = 6,                // the receiver sent something the protocol does not allow
    kErrorMediaLoadFailed = 7,         // the receiver could not load the media
    kErrorLaunchFailed = 20,           // the receiver could not launch the application
    kErrorApplicationNotRunning = 21,  // the session to join is not running on the receiver
};

// A request id that means "not sent".
inline constexpr long long kInvalidRequestID = -1;

}  // namespace cast

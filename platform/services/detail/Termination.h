#pragma once
// Helpers shared by the terminate handlers of the analytics client and the crash reporter.

#include <cstddef>
#include <string>

namespace svc::detail {

// The demangled type of the exception being handled ("std::runtime_error"), or "" when there is none.
std::string currentExceptionTypeName();
// The what() of the exception being handled when it is a std::exception, else "".
std::string currentExceptionMessage();
// Cuts `text` to at most `maxBytes` without splitting a UTF-8 sequence.
std::string truncateUTF8(std::string text, std::size_t maxBytes);

}  // namespace svc::detail

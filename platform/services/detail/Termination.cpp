/*
 * Reads the type name and message of the exception being handled and shortens text for the fatal
 * record.
 */
#include "services/detail/Termination.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace svc::detail {

std::string currentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return {};
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. If it fails, the mangled
    // name is returned.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type->name());
}

std::string currentExceptionMessage() {
    auto current = std::current_exception();
    if (!current) return {};
    try {
        // An exception_ptr cannot be inspected directly, so the exception is thrown again and
        // caught by type.
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

// With a limit of 2, the bytes 61 C3 A9 are cut to 61: A9 at index 2 is a continuation byte, so
// the cut moves back to C3.
std::string truncateUTF8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Back off continuation bytes (10xxxxxx) so the cut falls on a character boundary.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace svc::detail

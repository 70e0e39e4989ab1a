#pragma once
// File names of the disk image cache: the MD5 digest of a string's UTF-8 bytes.
//
//   MD5::MD5("https://host/a.jpg#100x50");   // 32 lower-case hexadecimal digits

#include <string>
#include <string_view>

namespace MD5 {

// 16 bytes in order, each as "%02x".
std::string MD5(std::string_view text);

}  // namespace MD5

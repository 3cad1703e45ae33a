// The same file as written on a system whose lines end in LF alone.
#pragma once
#include <string>

namespace test {

inline std::string LfOnly(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

}  // namespace test

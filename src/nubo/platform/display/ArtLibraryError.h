#pragma once

#include <stdexcept>
#include <string>

namespace nubo {

// A problem in the art library data; what() names the file, the place and the problem.
class ArtLibraryError : public std::runtime_error {
public:
    explicit ArtLibraryError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace nubo

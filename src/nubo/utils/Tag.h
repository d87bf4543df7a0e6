#pragma once

#include <string>
#include <variant>

namespace nubo {

// A label for scheduled entries: none, a text, a number or an owner's address. Tags of
// different kinds never compare equal.
class Tag {
public:
    Tag() = default;
    Tag(const char* text) : value_(std::string(text)) {}
    Tag(std::string text) : value_(std::move(text)) {}
    Tag(long long number) : value_(number) {}
    Tag(int number) : value_(static_cast<long long>(number)) {}
    Tag(const void* owner) : value_(owner) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(value_); }
    bool operator==(const Tag& other) const = default;

private:
    std::variant<std::monostate, std::string, long long, const void*> value_;
};

} // namespace nubo

#pragma once
// CannotConvertException: a value cannot be turned into the type an attribute
// or a converter needs. what() says what was expected, in words a user can
// act on ("an integer number", "one of 1, 2, 3").

#include <stdexcept>
#include <string>

class CannotConvertException : public std::runtime_error {
 public:
  explicit CannotConvertException(const std::string& expectation) : std::runtime_error(expectation) {}
};

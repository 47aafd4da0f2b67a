#pragma once
// The exception family of the class library and the always-on assertion.
#include <stdexcept>
#include <string>

namespace holo {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// "List index out of bounds (%d)"
class EListError : public Exception {
 public:
  using Exception::Exception;
  static EListError IndexOutOfBounds(long long index);
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// Raises EAssertionFailed when the condition is false, in every build type.
// The message starts with the given text and ends with the source location.
// (__builtin_FILE/__builtin_LINE: std::source_location is not usable with
// clang 14 on libstdc++ 12.)
[[noreturn]] void HoloAssertFailed(const char* message, const char* file, int line);

inline void HoloAssert(bool condition, const char* message, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
  if (!condition) HoloAssertFailed(message, file, line);
}

}  // namespace holo

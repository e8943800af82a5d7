#pragma once

#include <stdexcept>
#include <string>

namespace kranter {

/// The one kind of failure the core raises: it carries the message text that the
/// user or the activity log sees, exactly as it must read.
class KranterError : public std::runtime_error {
 public:
  explicit KranterError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kranter

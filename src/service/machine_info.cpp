/*
 * Builds the machine texts sent to the service: a version text, the host name and the user name.
 * The two names become empty when they do not fit the service's room of 24 characters.
 */
#include "service/machine_info.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace kranter::service {
namespace {

// Room for 24 characters and the terminating zero, as the service expects.
constexpr size_t kNameRoom = 25;

std::string Printf(const char* format, int a, int b, const std::string& s) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, s.c_str());
  // snprintf cuts its output to fit the 256-byte buffer and ends it with a zero, so the buffer
  // always holds a terminated string.
  return buffer;
}

}  // namespace

std::string WindowsVersionText(PlatformFamily family, int major, int minor, const std::string& sp) {
  // Only the first character of the service-pack text chooses between sub-releases; an empty text
  // counts as none.
  char first = sp.empty() ? '\0' : sp[0];
  if (family == PlatformFamily::kConsumer) {
    if (major != 4) return "Unknown Windows 9x version";
    if (minor == 0) return (first == 'B' || first == 'C') ? "Windows 95 OSR2" : "Windows 95";
    if (minor == 10) return first == 'A' ? "Windows 98 SE" : "Windows 98";
    if (minor == 90) return "Windows Me";
    return "";
  }
  if (family == PlatformFamily::kNt) {
    if (major <= 4) return Printf("Windows NT %d.%d %s", major, minor, sp);
    if (major == 5) {
      if (minor == 0) return "Windows 2000 " + sp;
      if (minor == 1) return "Windows XP " + sp;
      if (minor == 2) return "Windows Server 2003 " + sp;
      return "";
    }
    return "Some future version of Windows (at the time of writing)";
  }
  return "";
}

// Always empty: kNeither matches neither family branch and reaches the final return.
std::string GetWindowsVersionText() { return WindowsVersionText(PlatformFamily::kNeither, 0, 0, ""); }

// Names of 25 characters or more become empty instead of being cut short, so a 30-character host
// name is sent as empty.
std::string FittingName(const std::string& text) { return text.size() < kNameRoom ? text : ""; }

std::string GetComputerNameText() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return "";
  // gethostname need not terminate a name it had to cut, so the last byte is set to zero.
  name[HOST_NAME_MAX] = '\0';
  return FittingName(name);
}

std::string GetUserNameText() {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // Gives an empty name both when the lookup fails, for example with a buffer too small for the
  // entry, and when no entry exists for the user id.
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return "";
  return FittingName(found->pw_name);
}

}  // namespace kranter::service

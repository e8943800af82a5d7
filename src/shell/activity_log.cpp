/*
 * Writes an activity log. LocalDateTimeText gives the time text, and LogLine joins it with the
 * installation number, session number and message. CreateEmptyLog starts a fresh file, and
 * AppendLogLine adds one CR LF-ended line, reopening the file for each line. Failures throw
 * KranterError with the path and the system's error text.
 */
#include "shell/activity_log.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "base/error.h"

namespace kranter::shell {
namespace {

// The "-" flag drops zero padding, so day 5 of month 3 prints as "5-3-" and then the four-digit
// year, and hour 9 prints as "9:".
constexpr const char kDutchDate[] = "%-d-%-m-%Y";
constexpr const char kDutchTime[] = "%-H:%M:%S";

std::string Format(const std::tm& when, const char* format) {
  char buffer[128];
  // strftime returns 0 when the text does not fit in 128 bytes, which gives empty text.
  size_t n = std::strftime(buffer, sizeof buffer, format, &when);
  return std::string(buffer, n);
}

[[noreturn]] void FailLog(const std::string& path) {
  throw KranterError("Kan het logbestand \"" + path + "\" niet schrijven: " + std::strerror(errno));
}

}  // namespace

std::string DateTimeText(const std::tm& when, const char* date_format, const char* time_format) {
  std::string text = Format(when, date_format);
  // The time is left out only at exactly 00:00:00.
  if (when.tm_hour != 0 || when.tm_min != 0 || when.tm_sec != 0) {
    text += ' ';
    text += Format(when, time_format);
  }
  return text;
}

std::string LocalDateTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  const char* locale = std::setlocale(LC_TIME, nullptr);
  // The C, POSIX and any "C." locale count as having no regional formats.
  bool regional = locale != nullptr && std::strcmp(locale, "C") != 0 && std::strcmp(locale, "POSIX") != 0 &&
                  std::strncmp(locale, "C.", 2) != 0;
  if (!regional) return DateTimeText(local, kDutchDate, kDutchTime);
  return DateTimeText(local, nl_langinfo(D_FMT), nl_langinfo(T_FMT));
}

std::string LogLine(const std::string& time_text, const std::string& installation, const std::string& session,
                    const std::string& message) {
  return time_text + ":" + installation + "," + session + "," + message;
}

void CreateEmptyLog(const std::string& path) {
  // The 0644 mode applies only when the file is new; O_TRUNC empties an existing log.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FailLog(path);
  ::close(fd);
}

void AppendLogLine(const std::string& path, const std::string& line) {
  // Without O_CREAT, the log must already exist, normally made by CreateEmptyLog.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) FailLog(path);
  std::string bytes = line + "\r\n";
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // An interrupted write is retried with the same bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes is reported as a full disk, so that FailLog has an error to show.
      if (n == 0) errno = ENOSPC;
      // errno is saved across close, which may change it, so the message names the write error.
      int error = errno;
      ::close(fd);
      errno = error;
      FailLog(path);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) FailLog(path);
}

}  // namespace kranter::shell

#pragma once

#include <ctime>
#include <string>

namespace kranter::shell {

/// The date-time text of a log line: the regional short date, a blank and the
/// regional long time; only the date when the time is exactly midnight. Without
/// regional formats (the C locale) the Dutch forms d-M-yyyy and H:mm:ss are used.
std::string DateTimeText(const std::tm& when, const char* date_format, const char* time_format);

/// DateTimeText of the current local time in the formats of the LC_TIME locale.
std::string LocalDateTimeText();

/// One log line without its line end: time text, ":", installation number, ",",
/// session number, ",", message.
std::string LogLine(const std::string& time_text, const std::string& installation, const std::string& session,
                    const std::string& message);

/// Creates `path` empty, truncating an old log. Throws KranterError on failure.
void CreateEmptyLog(const std::string& path);

/// Appends `line` and CR LF to the existing file at `path`, opening and closing
/// it for this one line so that other programs can read the log meanwhile.
/// Throws KranterError when the file cannot be opened or written.
void AppendLogLine(const std::string& path, const std::string& line);

}  // namespace kranter::shell

// The log reader: any bytes are read as logs or refused with a message that
// names the file and the line; every record it accepts is the line it came
// from when formatted again by the writer's layout (that line read as UTF-8
// when the log was).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "record/log_layout.h"
#include "report/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvine;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  report::LogReading reading;
  try {
    reading = report::ReadLogText(bytes, "night.log");
  } catch (const report::LogFormatError& error) {
    if (std::string_view(error.what()).substr(0, 10) != "night.log:") std::abort();
    return 0;
  }
  // The file's lines, without their CR LF, numbered from 1.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  for (const report::LoggedSession& session : reading.sessions)
    for (const report::LoggedEvent& event : session.events) {
      if (event.line < 1 || static_cast<std::size_t>(event.line) > lines.size()) std::abort();
      const std::string_view line = lines[static_cast<std::size_t>(event.line) - 1];
      const std::string formatted = FormatLogRecord(event.record);
      std::string cp437;
      Utf8ToCp437(line, cp437);
      if (formatted != line && formatted != cp437) std::abort();
    }
  return 0;
}

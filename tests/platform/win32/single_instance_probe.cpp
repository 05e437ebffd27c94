// A start that claims the instance named by its first argument. The primary appends to
// the log file (second argument) "primary", then one line per second start:
//   start <argv...> | <cwd>        (each text as hex bytes, so blanks and UTF-8 survive)
// and ends after a second start whose arguments include "--stop". A second start
// ends with exit code 0; a failure prints it and ends with 1. QUENLIX_TEST_SESSION, when
// set, is the session the start takes itself to be in.
#include <cstdio>
#include <cstdlib>

#include "win32.hpp"
#include "probe_text.hpp"

namespace {

void append(const std::string& path, const std::string& line) {
  FILE* file = _wfopen(fw::win32::to_utf16(path).c_str(), L"ab");
  if (file == nullptr) return;
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

}  // namespace

int main() {
  const auto argv = fw::win32::command_line();
  if (argv.size() < 3) return 2;
  const std::string log = argv[2];
  fw::win32::EventLoop loop;
  if (auto started = loop.start(); !started) return 1;
  const char* session = std::getenv("QUENLIX_TEST_SESSION");
  fw::win32::SingleInstance instance([&loop](std::function<void()> task) { loop.dispatch(std::move(task)); },
                                     session != nullptr ? std::strtoul(session, nullptr, 10)
                                                        : fw::win32::current_session());
  auto role = instance.claim(argv[1], argv, fw::win32::current_directory(),
                             [&](std::vector<std::string> args, std::string cwd) {
                               std::string line = "start";
                               bool stop = false;
                               for (const auto& arg : args) {
                                 line += " " + probe::hex(arg);
                                 stop = stop || arg == "--stop";
                               }
                               append(log, line + " | " + probe::hex(cwd));
                               if (stop) loop.window_closed();
                             });
  if (!role) {
    std::fprintf(stderr, "%s\n", role.error().description.c_str());
    return 1;
  }
  if (*role == fw::platform::SingleInstanceTransport::Role::handed_over) return 0;
  append(log, "primary");
  loop.window_opened();  // keeps the loop running until the stop
  loop.run();
  return 0;
}

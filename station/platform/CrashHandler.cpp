/*
 * Writes one line about a fatal signal or an uncaught exception to a file, then ends the process.
 * The path is copied into a static buffer at installation and MarkPosition keeps the last position
 * in two globals, so the report itself allocates nothing.
 */
#include "platform/CrashHandler.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace skyvane::platform {
namespace {

char crashFile[4096];
const char* volatile markedUnit = "Main";
volatile int markedLine = 0;

void WriteText(int fd, const char* text) {
  ssize_t ignored = write(fd, text, strlen(text));
  (void)ignored;
}

// Async-signal-safe decimal conversion.
void WriteNumber(int fd, int value) {
  char digits[16];
  int n = 0;
  unsigned v = value < 0 ? 0u : unsigned(value);
  do {
    // Digits arrive lowest first: 120 is collected as 0, 2, 1 and reversed below.
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v && n < 15);
  char out[16];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  ssize_t ignored = write(fd, out, size_t(n));
  (void)ignored;
}

[[noreturn]] void Report(const char* description) {
  int fd = open(crashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    WriteText(fd, description);
    WriteText(fd, " line=");
    WriteNumber(fd, markedLine);
    WriteText(fd, " file=");
    WriteText(fd, markedUnit);
    WriteText(fd, "\r\n");
    close(fd);
  }
  // Skips exit handlers and static destructors, which might touch state the fault has damaged.
  _exit(1);
}

void OnSignal(int signal) {
  // Report does not return, so no case falls through.
  switch (signal) {
    case SIGSEGV: Report("Access violation");
    case SIGFPE: Report("Arithmetic fault");
    case SIGILL: Report("Illegal instruction");
    case SIGBUS: Report("Bus error");
    default: Report("Fatal signal");
  }
}

void OnTerminate() { Report("Unhandled exception"); }

}  // namespace

void MarkPosition(const char* unit, int line) {
  // Only the pointer is kept, so the string must outlive every later report, as a literal does.
  markedUnit = unit;
  markedLine = line;
}

void InstallCrashHandler(const char* crashPath) {
  strncpy(crashFile, crashPath, sizeof crashFile - 1);
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGSEGV, SIGFPE, SIGILL, SIGBUS}) sigaction(s, &action, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace skyvane::platform

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/windows_text.h"

namespace {

// Lines go out in UTF-8; a console is switched to show them so while the
// command runs, and put back afterwards.
UINT g_console_code_page = 0;

void restore_console_code_page() {
  if (g_console_code_page != 0) SetConsoleOutputCP(g_console_code_page);
}

// Ctrl-C ends the process without its exit handlers: this one runs before
// the command's own, which then ends it.
BOOL WINAPI restore_console_code_page_on_interrupt(DWORD) {
  restore_console_code_page();
  return FALSE;
}

}  // namespace

// wmain: the command line as Windows holds it, in UTF-16, so that names
// outside the code page reach the command intact.
int wmain(int argc, wchar_t** argv) {
  ce2bp::cli::guard_standard_streams();
  // Ctrl-C ends the command with STATUS_CONTROL_C_EXIT from the start.
  ce2bp::cli::install_interrupt_handlers();
  UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    g_console_code_page = code_page;
    std::atexit(restore_console_code_page);
    SetConsoleCtrlHandler(restore_console_code_page_on_interrupt, TRUE);
  }
  // The runtime leaves a console or NUL unbuffered, and asks the console's
  // mode for every character written; the command flushes each line itself
  // where someone reads it. (Standard output's buffer is set with the
  // streams' guard.)
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 12);
  ce2bp::cli::WorkingThread main_thread;
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(ce2bp::cli::wide_to_utf8(argv[i]));
  return ce2bp::cli::run(std::move(arguments));
}

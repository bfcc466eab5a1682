// A console for a program under test, read back afterwards: the program
// writes a fresh screen buffer of this process's console, and what it left
// there is printed as UTF-8 on standard output with the console's code pages
// before and after it ran.
//
//   console_host CODEPAGE ERRORS "COMMAND LINE"
//
// CODEPAGE is made the console's output and input code page before the
// program starts. ERRORS is "console" to put the program's standard error on
// the screen buffer too, "pass" to hand it this process's own. The report:
//
//   exit N                       (124: stopped after its time limit)
//   output code page BEFORE AFTER
//   input code page BEFORE AFTER
//   screen
//   the screen's lines, up to the cursor, trailing blanks cut
//
// The test starts this with CREATE_NO_WINDOW, which gives it a console
// without a window: under Wine the one kind that works without a display
// (CREATE_NEW_CONSOLE and AllocConsole need a window there). The program
// shares it, as a console program started from another does.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Wide enough that no line of a test wraps; every row up to the cursor is
// read back.
constexpr SHORT kColumns = 1000;
constexpr SHORT kRows = 200;
constexpr DWORD kTimeLimitMs = 100 * 1000;

void Say(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

int Fail(const char* what) {
  char line[256];
  std::snprintf(line, sizeof line, "console_host: %s (error %lu)\n", what, ::GetLastError());
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::strlen(line)),
              &written, nullptr);
  return 2;
}

std::string Utf8(const wchar_t* text, int length) {
  if (length == 0) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::string Screen(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return "(unreadable)\n";
  // A last line without its line end stands on the cursor's row.
  const SHORT rows = info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0);
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  std::string text;
  for (SHORT y = 0; y < rows; ++y) {
    DWORD read = 0;
    if (!::ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD{0, y}, &read)) {
      return text + "(unreadable)\n";
    }
    while (read > 0 && row[read - 1] == L' ') --read;
    text += Utf8(row.data(), static_cast<int>(read)) + "\n";
  }
  return text;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 4) return Fail("usage: console_host CODEPAGE ERRORS \"COMMAND\"");
  const UINT codePage = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
  const bool errorsToConsole = std::wcscmp(argv[2], L"console") == 0;
  if (!::SetConsoleOutputCP(codePage) || !::SetConsoleCP(codePage)) {
    return Fail("the console does not take the code page (has this process a console?)");
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE screen =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return Fail("no screen buffer");
  if (!::SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows})) {
    return Fail("the screen buffer keeps its size");
  }
  HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  const UINT outputBefore = ::GetConsoleOutputCP();
  const UINT inputBefore = ::GetConsoleCP();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = screen;
  startup.hStdError = errorsToConsole ? screen : ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring command = argv[3];
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return Fail("the program does not start");
  }
  DWORD code = 124;
  if (::WaitForSingleObject(process.hProcess, kTimeLimitMs) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &code);
  } else {
    ::TerminateProcess(process.hProcess, 124);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  char head[160];
  std::snprintf(head, sizeof head,
                "exit %lu\noutput code page %u %u\ninput code page %u %u\nscreen\n", code,
                outputBefore, ::GetConsoleOutputCP(), inputBefore, ::GetConsoleCP());
  Say(head + Screen(screen));
  ::CloseHandle(screen);
  ::CloseHandle(input);
  ::LocalFree(argv);
  return 0;
}

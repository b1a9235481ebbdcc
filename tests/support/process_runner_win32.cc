// Runs the real quorix.exe on Windows (and under wine) with CreateProcess:
// standard input from the null device, standard output and the error
// stream into files (or not given at all, as closedDescriptors asks), a
// working directory and a whole environment of the test's choosing.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "process_runner.h"
#include "test_support.h"

namespace quorix {
namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string text = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    text.append(backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, '\\');
  text += '"';
  return text;
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool haveFaketime() { return false; }

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  TempDir capture;
  std::string outPath = capture.path() + "\\out";
  std::string errPath = capture.path() + "\\err";
  HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);

  // The environment block: sorted "name=value" texts, each with its NUL,
  // and one more NUL at the end. SystemRoot keeps the system DLLs working.
  std::map<std::string, std::string> env = options.env;
  char systemRoot[MAX_PATH] = "C:\\windows";
  ::GetEnvironmentVariableA("SystemRoot", systemRoot, MAX_PATH);
  env.emplace("SystemRoot", systemRoot);
  env.emplace("PATH", std::string(systemRoot) + "\\system32");
  std::string block;
  for (const auto& [name, value] : env) {
    block += name + "=" + value;
    block += '\0';
  }
  block += '\0';

  std::string commandLine = quoted(program);
  for (const std::string& arg : args) commandLine += " " + quoted(arg);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // A closed descriptor of the options is a standard handle not given.
  auto given = [&](int fd, HANDLE handle) {
    for (int closed : options.closedDescriptors) {
      if (closed == fd) return static_cast<HANDLE>(nullptr);
    }
    return handle;
  };
  startup.hStdInput = given(0, in);
  startup.hStdOutput = given(1, out);
  startup.hStdError = given(2, err);
  PROCESS_INFORMATION process{};
  ProcessResult result;
  // Words typed in a console reach a program as UTF-16: the narrow
  // words its C library hands to main are converted from them.
  std::wstring wideLine;
  if (options.utf8Words) {
    wideLine.resize(commandLine.size() + 1);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, commandLine.data(), static_cast<int>(commandLine.size()),
                                             wideLine.data(), static_cast<int>(wideLine.size()));
    wideLine.resize(static_cast<size_t>(length > 0 ? length : 0));
  }
  std::wstring wideBlock;
  if (options.utf8Words) {
    wideBlock.resize(block.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, block.data(), static_cast<int>(block.size()), wideBlock.data(),
                                             static_cast<int>(wideBlock.size()));
    wideBlock.resize(static_cast<size_t>(length > 0 ? length : 0));
  }
  const std::wstring wideProgram(program.begin(), program.end());
  STARTUPINFOW wideStartup{};
  wideStartup.cb = sizeof wideStartup;
  wideStartup.dwFlags = startup.dwFlags;
  wideStartup.hStdInput = startup.hStdInput;
  wideStartup.hStdOutput = startup.hStdOutput;
  wideStartup.hStdError = startup.hStdError;
  const std::wstring wideDirectory(options.directory.begin(), options.directory.end());
  const bool started =
      options.utf8Words
          ? ::CreateProcessW(wideProgram.c_str(), wideLine.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, wideBlock.data(),
                             options.directory.empty() ? nullptr : wideDirectory.c_str(), &wideStartup, &process)
          : ::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             block.data(), options.directory.empty() ? nullptr : options.directory.c_str(), &startup,
                             &process);
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  result.out = readText(outPath);
  result.err = readText(errPath);
  return result;
}

}  // namespace quorix

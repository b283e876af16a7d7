#include "run_program.h"

#include "programs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the child tells the parent through the error pipe when it cannot get
// as far as exec: the step that failed and its errno.
struct TChildError {
  int Step;
  int Error;
};

enum TStep { kStepChdir = 1, kStepDup, kStepLimit, kStepUser, kStepExec };

const char* StepName(int step) {
  switch (step) {
    case kStepChdir:
      return "chdir";
    case kStepDup:
      return "dup2";
    case kStepLimit:
      return "setrlimit";
    case kStepUser:
      return "setgroups, setgid or setuid to nobody";
    case kStepExec:
      return "exec";
    default:
      return "child set-up";
  }
}

// Only async-signal-safe calls from here until exec.
[[noreturn]] void ChildFail(int errorPipe, int step) {
  const TChildError report{step, errno};
  (void)!::write(errorPipe, &report, sizeof report);
  ::_exit(127);
}

bool SetLimit(int resource, std::uint64_t value) {
  rlimit limit{};
  limit.rlim_cur = static_cast<rlim_t>(value);
  limit.rlim_max = static_cast<rlim_t>(value);
  return ::setrlimit(resource, &limit) == 0;
}

std::string ReadWhole(std::FILE* file) {
  std::string bytes;
  const int fd = ::fileno(file);
  if (::lseek(fd, 0, SEEK_SET) < 0) throw std::runtime_error("cannot rewind a capture file");
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read a capture file");
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

struct TCapture {
  std::FILE* File = std::tmpfile();
  TCapture() {
    if (File == nullptr) throw std::runtime_error("cannot create a capture file");
  }
  ~TCapture() { std::fclose(File); }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;
  int Fd() const { return ::fileno(File); }
};

struct TFd {
  int Value = -1;
  ~TFd() { Close(); }
  void Close() {
    if (Value >= 0) ::close(Value);
    Value = -1;
  }
};

// The test's own environment with extra entries; an extra entry replaces an
// inherited one of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const auto sameName = [&](const std::string& added) {
      return added.size() > name.size() && added.starts_with(name) && added[name.size()] == '=';
    };
    if (std::none_of(extra.begin(), extra.end(), sameName)) environment.emplace_back(text);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

}  // namespace

std::vector<std::string> CommandWithPrefix(std::string_view prefix, const std::string& program) {
  std::vector<std::string> command;
  std::size_t start = 0;
  while (start < prefix.size()) {
    std::size_t end = prefix.find('|', start);
    if (end == std::string_view::npos) end = prefix.size();
    if (end > start) command.emplace_back(prefix.substr(start, end - start));
    start = end + 1;
  }
  command.push_back(program);
  return command;
}

struct TBackgroundProgram::TState {
  TCapture Out;
  TCapture Err;
  pid_t Pid = -1;
  bool Waited = false;
  TRunResult Result;
};

TBackgroundProgram::TBackgroundProgram(const std::vector<std::string>& command,
                                       const std::vector<std::string>& arguments, const TRunOptions& options)
    : State(std::make_unique<TState>()) {
  if (command.empty()) throw std::invalid_argument("empty command");

  // Everything the child needs is prepared before the fork.
  std::vector<std::string> words = command;
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(options.Environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  TFd input;
  input.Value = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input.Value < 0) throw std::runtime_error("cannot open /dev/null");
  TFd stdoutTarget;
  if (!options.StdoutPath.empty()) {
    stdoutTarget.Value = ::open(options.StdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (stdoutTarget.Value < 0) throw std::runtime_error("cannot open " + options.StdoutPath);
  } else if (options.StdoutToBrokenPipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    ::close(ends[0]);  // closed before the child exists, so no write can ever be read
    stdoutTarget.Value = ends[1];
  }
  const int stdoutFd = stdoutTarget.Value >= 0 ? stdoutTarget.Value : State->Out.Fd();
  const int stderrFd = State->Err.Fd();

  // A program run as nobody is opened here, by the superuser: the folders
  // that lead to it (a build in a private checkout) need not let nobody in.
  TFd program;
  if (options.AsNobody && std::strchr(argv[0], '/') != nullptr) {
    program.Value = ::open(argv[0], O_RDONLY | O_CLOEXEC);
    if (program.Value < 0) throw std::runtime_error(std::string("cannot open ") + argv[0]);
  }

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  TFd errorRead;
  TFd errorWrite;
  errorRead.Value = errorPipe[0];
  errorWrite.Value = errorPipe[1];

  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    const int pipeFd = errorWrite.Value;
    if (!options.WorkingDirectory.empty() && ::chdir(options.WorkingDirectory.c_str()) != 0)
      ChildFail(pipeFd, kStepChdir);
    if (::dup2(input.Value, STDIN_FILENO) < 0 || ::dup2(stdoutFd, STDOUT_FILENO) < 0 ||
        ::dup2(stderrFd, STDERR_FILENO) < 0)
      ChildFail(pipeFd, kStepDup);
    if (options.AddressSpaceLimit != 0 && !SetLimit(RLIMIT_AS, options.AddressSpaceLimit))
      ChildFail(pipeFd, kStepLimit);
    if (options.FileSizeLimit != 0 && !SetLimit(RLIMIT_FSIZE, options.FileSizeLimit)) ChildFail(pipeFd, kStepLimit);
    // After the directory and the limits, which the superuser can set where nobody could not.
    if (options.AsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0))
      ChildFail(pipeFd, kStepUser);
    // Dispositions that the test process may have changed go back to their
    // defaults, so that the program's own handling is what is seen.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, options.IgnoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    if (program.Value >= 0)
      ::fexecve(program.Value, argv.data(), envp.data());
    else
      ::execvpe(argv[0], argv.data(), envp.data());
    ChildFail(pipeFd, kStepExec);
  }
  State->Pid = pid;

  // The pipe is closed by the exec, or carries the step that failed.
  errorWrite.Close();
  stdoutTarget.Close();
  TChildError report{};
  ssize_t got;
  do got = ::read(errorRead.Value, &report, sizeof report);
  while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof report)) {
    Wait();
    throw std::runtime_error(std::string("cannot start ") + command[0] + ": " + StepName(report.Step) + ": " +
                             std::strerror(report.Error));
  }
}

TBackgroundProgram::~TBackgroundProgram() {
  try {
    Wait();
  } catch (const std::exception&) {
    // Nothing more can be done about a child that cannot be waited for.
  }
}

bool TBackgroundProgram::HasEnded() {
  if (State->Waited) return true;
  siginfo_t info{};
  // Looks without reaping: Wait collects the end and its resource usage.
  if (::waitid(P_PID, static_cast<id_t>(State->Pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
    throw std::runtime_error("waitid failed");
  return info.si_pid == State->Pid;
}

const TRunResult& TBackgroundProgram::Wait() {
  if (State->Waited) return State->Result;
  int status = 0;
  rusage usage{};
  while (::wait4(State->Pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  State->Waited = true;
  TRunResult& result = State->Result;
  if (WIFEXITED(status)) {
    result.Exited = true;
    result.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
  }
  result.MaxResidentKiB = usage.ru_maxrss;
  result.Stdout = ReadWhole(State->Out.File);
  result.Stderr = ReadWhole(State->Err.File);
  return result;
}

TRunResult RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& arguments,
                      const TRunOptions& options) {
  const TRunResult result = TBackgroundProgram(command, arguments, options).Wait();
  // Now and then wine fails to start a program, and with its diagnostics
  // off (WINEDEBUG=-all) it ends with status 1 and says nothing. None of the
  // programs ever ends so (a failure always writes its report), so such a
  // run is made once more.
  // And now and then wine's own loader fails an assertion as the process
  // exits (status 127, "Inconsistency detected by ld.so: dl-fini.c"), its
  // status lost; that too is run once more.
  const bool captured = options.StdoutPath.empty() && !options.StdoutToBrokenPipe;
  if (WindowsPrograms() && result.Exited && result.ExitStatus == 1 && result.Stderr.empty() &&
      (!captured || result.Stdout.empty())) {
    std::fprintf(stderr, "%s ended with status 1 and no output under wine: run again once\n", command.back().c_str());
    return TBackgroundProgram(command, arguments, options).Wait();
  }
  if (WindowsPrograms() && result.Exited && result.ExitStatus == 127 &&
      result.Stderr.starts_with("Inconsistency detected by ld.so: dl-fini.c")) {
    std::fprintf(stderr, "%s: wine's loader failed as it ended: run again once\n", command.back().c_str());
    return TBackgroundProgram(command, arguments, options).Wait();
  }
  return result;
}

std::string DescribeEnd(const TRunResult& result) {
  if (result.Exited) return "exit status " + std::to_string(result.ExitStatus);
  return "signal " + std::to_string(result.Signal) + " (" + strsignal(result.Signal) + ")";
}

// Runs a built program for the end-to-end tests: in a given working
// directory, with standard input from /dev/null, standard output and standard
// error captured in files of their own (or standard output sent to a given
// path such as /dev/full, or to a pipe nobody reads), with resource limits,
// extra environment entries and, for a superuser's tests, another user, all
// set in the child only. The result holds the child's peak resident memory
// as the system accounted it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TRunOptions {
  std::string WorkingDirectory;          // empty: the test's own
  std::string StdoutPath;                // empty: captured; else this existing path is opened for writing
  bool StdoutToBrokenPipe = false;       // standard output is a pipe whose reading end is already closed
  std::uint64_t AddressSpaceLimit = 0;   // RLIMIT_AS in bytes; 0 leaves it alone
  std::uint64_t FileSizeLimit = 0;       // RLIMIT_FSIZE in bytes; 0 leaves it alone
  bool IgnoreFileSizeSignal = true;      // SIGXFSZ ignored in the child; false leaves it at its default
  std::vector<std::string> Environment;  // "NAME=value" entries added to (or replacing) the inherited ones
  // The child runs as the user and group nobody, with no supplementary
  // groups; only the superuser can start it so.
  bool AsNobody = false;
};

// The user and group id of nobody.
inline constexpr std::uint32_t kNobodyId = 65534;

struct TRunResult {
  bool Exited = false;  // ended through exit; otherwise killed by Signal
  int ExitStatus = -1;
  int Signal = 0;
  std::string Stdout;  // empty when standard output went elsewhere
  std::string Stderr;
  long MaxResidentKiB = 0;  // the child's peak resident set size (ru_maxrss of wait4)
};

// The command that runs program: the words of prefix (separated by '|';
// empty for none), then program itself.
std::vector<std::string> CommandWithPrefix(std::string_view prefix, const std::string& program);

// Runs command (its first word is the executable, looked up in PATH when it
// has no '/') with arguments appended, and waits for it. Throws
// std::runtime_error when the program cannot be started at all.
TRunResult RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& arguments,
                      const TRunOptions& options = {});

// The same program run in the background: started (or std::runtime_error
// thrown) by the constructor, and waited for by Wait or, at the latest, by
// the destructor, so that no test leaves a child behind.
class TBackgroundProgram {
 public:
  TBackgroundProgram(const std::vector<std::string>& command, const std::vector<std::string>& arguments,
                     const TRunOptions& options = {});
  ~TBackgroundProgram();
  TBackgroundProgram(const TBackgroundProgram&) = delete;
  TBackgroundProgram& operator=(const TBackgroundProgram&) = delete;

  // Whether the program has ended, without waiting for it.
  bool HasEnded();
  // Waits for the end of the program, once; later calls give the same result.
  const TRunResult& Wait();

 private:
  struct TState;
  std::unique_ptr<TState> State;
};

// How a run ended, for failure messages: "exit status 1" or "signal 9".
std::string DescribeEnd(const TRunResult& result);

// Tollwen from end to end, in what only Windows builds have: they run under
// wine (programs.h), where the drive Z: is the Unix root and the working
// directory is the current one of that drive. On other builds every case
// here is skipped.
#include "expected_lines.h"
#include "tollwen_e2e.h"
#include "tool_case.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<TToolCase> TollwenWindowsCases() {
  const TSpeech speech = MakeSpeech({kTone, kShort});
  std::vector<TToolCase> cases;
  // A drive, a directory and a backslash: the prefix ends with the backslash.
  cases.push_back({.Name = "DriveRelativeMaskWithADirectory",
                   .Inputs = {.Files = {{"speech/s.clu", speech.Bytes}}},
                   .Arguments = {"Z:speech\\*.clu"},
                   .Stdout = speech.Stdout("Z:speech\\s.clu"),
                   .Outputs = speech.Outputs});
  // After a slash, the search finds speech/s.clu, but the match is opened by
  // its bare name in the working directory.
  cases.push_back({.Name = "SlashIsNoSeparator",
                   .Inputs = {.Files = {{"speech/s.clu", speech.Bytes}}},
                   .Arguments = {"speech/*.clu"},
                   .Stdout = Line("s.clu not accessible")});
  // A mask that names a directory, given with backslashes.
  cases.push_back({.Name = "MaskNamesADirectoryAfterABackslash",
                   .Inputs = {.Files = {{"archive/speech/s.clu", speech.Bytes}}},
                   .Arguments = {"archive\\speech"},
                   .Stdout = Line("archive\\speech not found")});
  // Names match without regard to case; the path has the directory's spelling.
  cases.push_back({.Name = "MaskIgnoresCase",
                   .Inputs = {.Files = {{"s.clu", speech.Bytes}}},
                   .Arguments = {"S.CLU"},
                   .Stdout = speech.Stdout("s.clu"),
                   .Outputs = speech.Outputs});
  for (TToolCase& c : cases) c.WindowsOnly = true;
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TollwenWindows, TollwenCase, ::testing::ValuesIn(TollwenWindowsCases()), CaseName);

}  // namespace

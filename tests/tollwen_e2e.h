// What Tollwen's end-to-end test files share: the command that starts the
// program, test signals, clusters of coded samples with what extracting them
// gives, and the test that runs a table of cases (each file instantiates it
// with its own table).
#pragma once

#include "archive_writer.h"
#include "program_commands.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Test signals: a tone with silences (runs and literals), noise (literals
// only), a few samples, and one value held longer than one run can hold.
extern const TBytes kTone;
extern const TBytes kNoise;
extern const TBytes kShort;
extern const TBytes kLongRun;

// A valid cluster of coded samples and what extracting it gives: the sample
// lines in table order and the files.
struct TSpeech {
  TBytes Bytes;
  std::vector<TSpeechTableEntry> Table;
  std::string Lines;
  TNamedBytes Outputs;

  // What a run on the cluster file at path prints.
  std::string Stdout(const std::string& path) const;
};

// Codes every sample (every other one with zero control words) into a
// cluster; an empty sample makes an empty slot.
TSpeech MakeSpeech(const std::vector<TBytes>& samples, std::uint32_t gap = 0, bool reversed = false);

class TollwenCase : public ToolCaseTest, public ::testing::WithParamInterface<TToolCase> {};

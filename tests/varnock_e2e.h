// What Varnock's end-to-end test files share: the command that starts the
// program, the archive most cases use, and the test that runs a table of
// cases (each file instantiates it with its own table).
#pragma once

#include "archive_writer.h"
#include "program_commands.h"
#include "tool_case.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A cluster file with a 16-byte header and two resources in one section,
// and an index that names it.
struct TMaps {
  TBytes Index;
  TBytes Cluster;
  TEntryLayout First;
  TEntryLayout Second;
  TNamedBytes Outputs;

  // The index as idx.rif and the cluster file as maps.clu.
  TInputs Inputs() const;
  // What a run on the cluster file at path prints.
  std::string Stdout(const std::string& path) const;
};

TMaps MakeMaps(const std::string& name = "MAPS");

// An index of one cluster, of the given name, with one section of the given entries.
TBytes OneSectionIndex(const std::string& name, const std::vector<TEntryLayout>& entries);

class VarnockCase : public ToolCaseTest, public ::testing::WithParamInterface<TToolCase> {};

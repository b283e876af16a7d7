// The files a repack writes: each under a temporary name beside its final
// one, renamed into place only once all are written. On any failure, the
// run's temporaries are removed before it ends, so that no file appears
// under a final name unless the whole archive was written.
#pragma once

#include "file.h"

#include <string>

// Makes the output folder when it is missing, and room for the given number
// of outputs; ends the run when it cannot be made or is not a folder.
void PrepareOutputFolder(const std::string& folder, std::size_t outputs);

// The path of name in folder.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Creates a new temporary file for the output finalPath and opens it in file.
// An interruption or a failure from here on removes every temporary.
void CreateTemporaryFor(TFile& file, const std::string& finalPath);

// Renames every temporary onto its final name, in the order they were made.
void CommitOutputs();

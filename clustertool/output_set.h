// The files a repack writes: each under a temporary name beside its final
// one (in the output folder or a folder below it), renamed into place only
// once all are written. On any failure or interruption the output folder is
// put back as it was before the run ends: it holds the old files under the
// outputs' names or the whole new archive, and the folders below it that
// the run made are gone again.
#pragma once

#include "file.h"
#include "platform.h"

#include <string>
#include <vector>

// Makes the output folder when it is missing, then each of subfolders (paths
// below it, every folder after the folders that hold it) that is missing,
// and room for the given number of outputs; ends the run when one cannot be
// made or is not a folder. From here on a failure or an interruption puts
// the folder back as it was.
void PrepareOutputFolder(const std::string& folder, const std::vector<std::string>& subfolders, std::size_t outputs);
inline void PrepareOutputFolder(const std::string& folder, std::size_t outputs) {
  PrepareOutputFolder(folder, {}, outputs);
}

// The output folder as it is before anything is written, to tell whether an
// input lies in it, links followed; one that does not exist yet holds nothing.
struct TOutputFolder {
  bool Exists = false;
  TOsIdentity Identity;
};
TOutputFolder IdentifyOutputFolder(const std::string& folder);
// Whether the output folder holds what is at path (a file or a folder).
bool OutputFolderHolds(const TOutputFolder& output, const std::string& path);
// Whether the folder at path is the output folder.
bool IsOutputFolder(const TOutputFolder& output, const std::string& path);

// Creates a new temporary file for the output finalPath and opens it in file.
void CreateTemporaryFor(TFile& file, const std::string& finalPath);

// Moves the old file of every output's name aside, then every temporary
// onto its name, then removes the old files; a failing move puts back what
// moved before it.
void CommitOutputs();

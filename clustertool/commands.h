// clustertool's subcommands: each takes its command line, whose options and
// operand count the command table has checked, and gives the exit status.
#pragma once

#include "clu_header.h"
#include "command_line.h"
#include "file.h"
#include "output_set.h"
#include "rif.h"

#include <string>
#include <string_view>
#include <vector>

int RunList(const TCommandLine& line);
int RunCheck(const TCommandLine& line);
int RunRepack(const TCommandLine& line);
int RunSpeechList(const TCommandLine& line);
int RunSpeechCheck(const TCommandLine& line);
int RunSpeechRepack(const TCommandLine& line);
int RunExtract(const TCommandLine& line);
int RunSpeechExtract(const TCommandLine& line);

// Opens and reads the index; one that cannot be opened or is not valid ends
// the run with status 1 and a report.
void LoadIndex(const std::string& path, TFile& file, TRIFInfo& index);

// Opens the cluster and loads its table; one that cannot be opened or is
// not a valid speech cluster ends the run with status 1 and a report.
void LoadSpeechCluster(const std::string& path, TFile& file, TCLUHeader& header);

// For a file that a speech command cannot take as a speech cluster (its
// header, read with outcome, not valid, or its table holding no sample
// inside its size): "is a resource index; use list" (or the resource
// command twin to the running one) when its bytes read as an index; empty
// otherwise. What every speech command says of an index given to it.
std::string ResourceIndexReason(const std::string& path, const TOutcome& outcome, const TCLUHeader& header,
                                std::uint64_t size);

// Before anything else in a repack: finishes or rolls back a repack into the
// folder that was stopped (recovery.h) and says which in one line, on
// standard error when toStandardError (a run whose standard output carries
// a listing), else on standard output; a journal that cannot be followed
// ends the run.
void RecoverOrFail(const std::string& folder, bool toStandardError);

// For a repack with --dry-run, in its place: says in one line what the
// recovery would do to a stopped repack's folder, changing nothing, or ends
// the run as the recovery would, for a journal it would not follow.
void PreviewRecoveryOrFail(const std::string& folder, bool toStandardError);

// The last line of a repack with --dry-run.
void PrintNothingWritten();

// "; a new file", or what an output of the name would replace, for the plan
// of a repack with --dry-run.
std::string_view HolderText(TNameHolder holder);

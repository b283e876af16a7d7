// clustertool's subcommands: each takes the arguments after its name and
// gives the exit status.
#pragma once

#include "file.h"
#include "rif.h"

#include <string>
#include <vector>

int RunList(const std::vector<std::string>& arguments);
int RunCheck(const std::vector<std::string>& arguments);
int RunRepack(const std::vector<std::string>& arguments);
int RunSpeechList(const std::vector<std::string>& arguments);
int RunSpeechRepack(const std::vector<std::string>& arguments);

// Opens and reads the index; one that cannot be opened or is not valid ends
// the run with status 1 and a report.
void LoadIndex(const std::string& path, TFile& file, TRIFInfo& index);

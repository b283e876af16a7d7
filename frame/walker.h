// The cluster file walker: splits the directory part off a file mask, visits
// every plain file that matches it, opens each one for reading and hands it to
// the program's handler. Prints " not found" and " not accessible" itself; a
// directory that fails while it is read ends the run. For a program's own
// thread, as the console and the failure path are.
#pragma once

#include "file.h"

#include <functional>
#include <string>
#include <string_view>

// The leading part of mask up to and including its last separator (any
// character of separators); empty when there is none.
std::string DirectoryPrefix(std::string_view mask, std::string_view separators);

// The same with this platform's separators.
std::string DirectoryPrefix(std::string_view mask);

// The program's step for one open match. It may hold a reference to the
// run's own state (the index, for instance).
using TClusterHandler = std::function<void(const std::string& path, TFile& file)>;

// What the walk met, for a program that judges the whole run by it.
struct TWalkSummary {
  std::size_t NotAccessible = 0;  // matches that could not be opened
  bool NotFound = false;          // the mask matched nothing
};

// For a program that walks several masks: whether a match is walked at all
// (one that is not is passed over without a word; every match is walked
// when it is empty), and whether the walker keeps its " not found" and
// " not accessible" lines to itself, for a program that reports them its
// own way.
using TMatchFilter = std::function<bool(const std::string& path)>;
struct TWalkChoices {
  TMatchFilter Walked;
  bool Silent = false;
};

// Walks the matches of mask in directory order. While the search runs, the
// mask is the file being handled; while the handler runs, the match is
// (WithHandledFile), and it is one of inputs, so that no output replaces it.
TWalkSummary WalkClusterFiles(const std::string& mask, TOpenInputs& inputs, const TClusterHandler& handler,
                              const TWalkChoices& choices = {});

// The same for a program that creates no outputs while it walks.
TWalkSummary WalkClusterFiles(const std::string& mask, const TClusterHandler& handler,
                              const TWalkChoices& choices = {});

// Prints "PATH does not match INDEX" for a match whose base name no cluster
// of the index has, without ending the line.
void PrintDoesNotMatch(const std::string& path, const std::string& indexPath);

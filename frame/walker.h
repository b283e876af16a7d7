// The cluster file walker: splits the directory part off a file mask, visits
// every plain file that matches it, opens each one for reading and hands it to
// the program's handler. Prints " not found" and " not accessible" itself,
// unless the program takes those misses; a directory that fails while it is
// read ends the run. For a program's own thread, as the console and the
// failure path are.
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

// Whether a match is walked at all; every match is when it is empty.
using TMatchFilter = std::function<bool(const std::string& path)>;

// What the walk does with a mask that matches nothing, and with a match that
// cannot be opened (and the system's reason).
struct TWalkMisses {
  std::function<void(const std::string& mask)> NotFound;
  std::function<void(const std::string& path, TOsError error)> NotAccessible;
};

// The tools' lines for them: "MASK not found", "PATH not accessible".
const TWalkMisses& PrintedMisses();

// A program's own word on a mask that matches nothing, said by
// PrintedMisses in place of the line "MASK not found" when it gives true;
// false leaves the line. Set once
// at the start of main (clustertool's says what to give for a folder);
// without one the line is always printed, as Varnock and Tollwen print it.
using TNotFoundNote = bool (*)(const std::string& mask);
void SetNotFoundNote(TNotFoundNote note);

// Walks the matches of mask in directory order. While the search runs, the
// mask is the file being handled; while the handler runs, the match is
// (WithHandledFile), and it is one of inputs, so that no output replaces it.
// A match that walked, when given, refuses is passed over without a word
// (a program that walks several masks visits each file once).
TWalkSummary WalkClusterFiles(const std::string& mask, TOpenInputs& inputs, const TWalkMisses& misses,
                              const TClusterHandler& handler, const TMatchFilter& walked = {});

// The same with the printed misses.
TWalkSummary WalkClusterFiles(const std::string& mask, TOpenInputs& inputs, const TClusterHandler& handler);

// The same for a program that creates no outputs while it walks.
TWalkSummary WalkClusterFiles(const std::string& mask, const TClusterHandler& handler);

// Prints "PATH does not match INDEX" for a match whose base name no cluster
// of the index has, without ending the line.
void PrintDoesNotMatch(const std::string& path, const std::string& indexPath);

// The run of every program: process set-up, the command line as the tools
// count it, the one place where a failed allocation is caught and reported
// (naming the file being handled then), the final flush and the exit status.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The program's own run; gives the exit status of a run that ends normally.
using TRunBody = int (*)(const std::vector<std::string>& arguments);

// Runs body with the arguments after the program name, empty ones dropped;
// name starts every failure report. Returns the status for main.
int RunTool(std::string_view name, int argc, char** argv, TRunBody body);

// Reports that memory ran out while path was being handled, and ends the run.
[[noreturn]] void FailOutOfMemory(std::string_view path);

// Runs body with path as the file being handled: an allocation that fails
// inside it is reported naming path. Outside every such body, RunTool
// reports one naming the command line.
template <class TBody>
void WithHandledFile(std::string_view path, TBody&& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    FailOutOfMemory(path);
  } catch (const std::length_error&) {  // a size beyond what any allocation can have
    FailOutOfMemory(path);
  }
}

// The one failure path of both tools: flush standard output, write one line
// "<program>: <operation> <path>: <reason>" to standard error, exit with 1.
#pragma once

#include "platform.h"

#include <string_view>

// Names the program in failure reports; set once at the start of main.
void SetProgramName(std::string_view name);

[[noreturn]] void Fail(std::string_view operation, std::string_view path, std::string_view reason);

// Fail with the system's text for an error code.
[[noreturn]] void FailOs(std::string_view operation, std::string_view path, TOsError error);

// Ends the process with status 1 once the report is out.
[[noreturn]] void EndRunAfterFailure();

inline constexpr std::string_view kUnexpectedEnd = "unexpected end of file";
inline constexpr std::string_view kOutOfMemory = "out of memory";

// Which programs the end-to-end tests run, and how. By default they are the
// ones this build made, started under the build's exec prefix; at run time
// the environment may name others:
//
//   CLUSTER_TOOLS_EXEC_PREFIX   the words put before each program, separated
//                               by '|' (the emulator of a cross build); set
//                               but empty for none
//   VARNOCK_PATH, TOLLWEN_PATH  the programs themselves
//   CLUSTER_TOOLS_WINDOWS=1     they are Windows builds, run under wine
//   CLUSTER_TOOLS_WIN32_HELPER  win32_helper.exe of the Windows build, which
//                               the cases of Windows builds need
//
// so that the same cases, run by this Linux binary, check both builds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command that starts a program: the words of the exec prefix, then the
// program. variable names the environment entry that overrides built.
std::vector<std::string> ProgramCommand(const char* variable, const std::string& built, std::string_view prefix);

// The programs are Windows builds.
bool WindowsPrograms();

// The programs' directory separator in masks and paths: '\' for Windows
// builds, where '/' does not end a mask's directory part, and '/' otherwise.
char ProgramSeparator();

// path, written with '/', with every '/' replaced by the programs' separator.
std::string ProgramPath(std::string_view path);

// Entries that every run of a program adds to its environment.
std::vector<std::string> ProgramEnvironment();

// The command that starts win32_helper.exe; empty when none was named.
std::vector<std::string> Win32HelperCommand();

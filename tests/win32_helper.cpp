// What the end-to-end tests of the Windows builds need done on the Windows
// side of the emulator, each through the same Win32 calls the programs use:
//
//   win32_helper attributes PATH             prints the file attributes in hex
//   win32_helper set-attributes PATH HEX     sets them, then prints them
//   win32_helper list MASK                   prints the names of the files (not
//                                            directories) that a search yields,
//                                            one a line, in the search's order
//   win32_helper identity PATH               prints the volume's serial number and
//                                            the file's index, in decimal, as the
//                                            programs identify a file (a link
//                                            itself, not what it leads to)
//   win32_helper hold PATH read|write READY RELEASE
//       opens PATH (for writing: shared for reading and writing; for reading:
//       shared for reading only), creates the file READY and keeps PATH open
//       until the file RELEASE appears, or 20 seconds have passed, so that it
//       never outlives a test that did not release it.
//
// Exit status 0 on success, 1 when a call fails, 2 when a hold is never
// released, 3 on a wrong command line.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The arguments arrive as they were given: no C runtime expands a mask.
extern "C" {
int _dowildcard = 0;
}

namespace {

int Usage() {
  std::fprintf(stderr, "usage: win32_helper attributes|set-attributes|list|identity|hold ...\n");
  return 3;
}

int Failed(const char* call, const char* path) {
  std::fprintf(stderr, "win32_helper: %s %s: error %lu\n", call, path, static_cast<unsigned long>(GetLastError()));
  return 1;
}

int PrintAttributes(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed("GetFileAttributesA", path);
  std::printf("%08lX\n", static_cast<unsigned long>(attributes));
  return 0;
}

int List(const char* mask) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(mask, &found);
  if (search == INVALID_HANDLE_VALUE) return Failed("FindFirstFileA", mask);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) std::printf("%s\n", found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return 0;
}

int PrintIdentity(const char* path) {
  const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed("CreateFileA", path);
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!got) return Failed("GetFileInformationByHandle", path);
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::printf("%lu %llu\n", static_cast<unsigned long>(info.dwVolumeSerialNumber), index);
  return 0;
}

bool Exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int Hold(const char* path, bool forWriting, const char* ready, const char* release) {
  const HANDLE file = forWriting ? CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                 : CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed("CreateFileA", path);
  const HANDLE marker = CreateFileA(ready, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return Failed("CreateFileA", ready);
  CloseHandle(marker);
  for (int waited = 0; waited < 20000; waited += 20) {
    if (Exists(release)) {
      CloseHandle(file);
      return 0;
    }
    Sleep(20);
  }
  CloseHandle(file);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Lines end in LF alone, as the Linux side reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 3) return Usage();
  const char* command = argv[1];
  if (std::strcmp(command, "attributes") == 0 && argc == 3) return PrintAttributes(argv[2]);
  if (std::strcmp(command, "set-attributes") == 0 && argc == 4) {
    const DWORD attributes = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 16));
    if (!SetFileAttributesA(argv[2], attributes)) return Failed("SetFileAttributesA", argv[2]);
    return PrintAttributes(argv[2]);
  }
  if (std::strcmp(command, "list") == 0 && argc == 3) return List(argv[2]);
  if (std::strcmp(command, "identity") == 0 && argc == 3) return PrintIdentity(argv[2]);
  if (std::strcmp(command, "hold") == 0 && argc == 6) {
    const bool forWriting = std::strcmp(argv[3], "write") == 0;
    if (!forWriting && std::strcmp(argv[3], "read") != 0) return Usage();
    return Hold(argv[2], forWriting, argv[4], argv[5]);
  }
  return Usage();
}

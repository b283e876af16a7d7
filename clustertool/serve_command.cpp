// clustertool serve: a read-only viewer of an archive in the browser, over
// HTTP on 127.0.0.1: the index and the cluster files its masks find, as
// check walks them, and the speech clusters of the --speech masks. Prints
// the address with its token in the fragment, then serves until Ctrl+C
// (SIGINT), SIGTERM or a hang-up.
#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "console.h"
#include "fail.h"
#include "file_or_fail.h"
#include "http_rules.h"
#include "http_server.h"
#include "platform.h"
#include "viewer_archive.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Bits of the token: at least 128.
constexpr std::size_t kTokenBytes = 16;

std::string NewToken() {
  unsigned char bytes[kTokenBytes];
  if (const TOsError error = OsRandomBytes(bytes, sizeof bytes); error != 0)
    FailOs("take random bytes for", "the token", error);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

// The page that --open starts the browser on: a file only the user may
// read, which leads to the address. The address itself, with its token,
// never goes on the launcher's command line, which every user of the
// system can read. Removed when the server ends.
class TRedirectFile {
 public:
  TRedirectFile() = default;
  TRedirectFile(const TRedirectFile&) = delete;
  TRedirectFile& operator=(const TRedirectFile&) = delete;
  ~TRedirectFile() {
    if (!Path.empty()) OsRemove(Path);
  }

  // Writes the page; the system's error when it cannot.
  TOsError Write(const std::string& address) {
    const std::string folder = OsRuntimeFolder();
    const char separator = kOsPathStyle == TOsPathStyle::Windows ? '\\' : '/';
    const std::string path = folder + (folder.ends_with(separator) ? "" : std::string(1, separator)) +
                             "clustertool-viewer-" + NewToken().substr(0, 16) + ".html";
    TOsHandle handle{};
    if (const TOsError error = OsCreatePrivate(path, handle); error != 0) return error;
    Path = path;
    const std::string page =
        "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<title>Archive viewer</title>\n"
        "<meta http-equiv=\"refresh\" content=\"0; url=" +
        address + "\">\n<p><a href=\"" + address + "\">Open the archive viewer</a></p>\n";
    const TOsError written = OsWrite(handle, page.data(), page.size());
    const TOsError closed = OsClose(handle);
    return written != 0 ? written : closed;
  }

  const std::string& Name() const { return Path; }

 private:
  std::string Path;
};

// The port of --port: 1 to 65535; false when it is not one.
bool ParsePort(const std::string& text, unsigned& port) {
  std::size_t value = 0;
  if (ParseNumber(text, value) != TNumberParse::Ok || value == 0 || value > 65535) return false;
  port = static_cast<unsigned>(value);
  return true;
}

}  // namespace

int RunServe(const TCommandLine& line) {
  const std::string usage = UsageLine(*FindCommand("serve"));
  unsigned port = 0;
  for (const std::string& given : OptionValues(line, "--port"))
    if (!ParsePort(given, port)) return UsageError("--port " + given + ": not a port from 1 to 65535", usage);
  const std::vector<std::string> speechMasks = OptionValues(line, "--speech");
  if (line.Operands.size() == 1) return UsageError("serve takes an index and one or more masks", usage);
  if (line.Operands.empty() && speechMasks.empty())
    return UsageError("serve takes an index and masks, or --speech masks, or both", usage);
  const std::optional<std::string> indexPath =
      line.Operands.empty() ? std::nullopt : std::make_optional(line.Operands[0]);
  const std::vector<std::string> masks(line.Operands.empty() ? line.Operands.end() : line.Operands.begin() + 1,
                                       line.Operands.end());
  // Every file found is held open for the server's life.
  OsRaiseOpenFileLimit();
  TRIFInfo index;
  if (indexPath) {
    TFile indexFile;
    LoadIndex(*indexPath, indexFile, index);
    CloseInput(indexFile);
  }
  TViewerArchive archive;
  LoadViewerArchive(indexPath, std::move(index), masks, speechMasks, archive);
  const std::string token = NewToken();
  const bool open = HasOption(line, "--open");
  TRedirectFile redirect;
  std::string error;
  const bool served = ServeViewer(
      archive, token, port, TServerLimits{},
      [&](unsigned bound) {
        // In the fragment, which the browser never sends: the page reads it.
        const std::string address = "http://127.0.0.1:" + std::to_string(bound) + "/#token=" + token;
        Print("Serving at " + address);
        EndLine();
        Print("Press Ctrl+C to stop.");
        EndLine();
        FlushOutput();
        if (!open) return;
        if (const TOsError failed = redirect.Write(address); failed != 0)
          WriteStandardError("clustertool: cannot write the page that opens the viewer in " + OsRuntimeFolder() + ": " +
                             OsErrorString(failed) + "\n");
        else if (const TOsError started = OsOpenBrowser(redirect.Name()); started != 0)
          WriteStandardError("clustertool: cannot start the browser: " + OsErrorString(started) + "\n");
      },
      error);
  if (!served) Fail("listen on", "127.0.0.1:" + std::to_string(port), error);
  return 0;
}

std::vector<TCommand> ViewerCommands() {
  return {{.Name = "serve",
           .Usage = "[--port N] [--open] INDEX 'MASK'... [--speech 'MASK']...",
           .Summary = "serves a read-only viewer of the archive in the browser, over HTTP on\n"
                      "127.0.0.1 only: the cluster files that the masks find for the index,\n"
                      "as check walks them, and the speech clusters of the --speech masks\n"
                      "(either may be left out, not both); prints the address with its\n"
                      "token, and serves until Ctrl+C; status 1 when the port is taken",
           .Options = {{{"--port"}, "on port N (without it: a free port)", "N"},
                       {{"--open"}, "starts the system's browser on the address"},
                       {{"--speech"}, "the speech clusters MASK finds too; repeatable", "MASK"}},
           .MinOperands = 0,
           .MaxOperands = kAnyNumber,
           .OperandsError = "serve takes an index and one or more masks",
           .Run = RunServe,
           .OperandHelp = {kIndexOperand, kMaskOperand},
           .Example = "clustertool serve archive/demo.rif 'archive/*.clu' --speech 'archive/speech/*.clu'"}};
}

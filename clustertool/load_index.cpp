#include "commands.h"

#include "fail.h"
#include "run.h"

void LoadIndex(const std::string& path, TFile& file, TRIFInfo& index) {
  if (!OpenForReading(file, path)) Fail("open", path, "cannot be opened (missing, no access, or not a regular file)");
  bool valid = false;
  WithHandledFile(path, [&] { valid = ReadRIF(file, index); });
  if (!valid) Fail("read", path, "not a valid RIF file: it ends before its last field");
}

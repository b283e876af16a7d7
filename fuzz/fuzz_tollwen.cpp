// The speech cluster reader and the extraction of its samples.
#include "clu_header.h"
#include "extract_samples.h"
#include "fuzz_support.h"

#include <new>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PrepareFuzzProcess();
  const TMemoryFile input(data, size);
  // Small: every decoded byte is zeroed and written, and larger images take
  // the same paths.
  const TAllocationLimit limit(std::size_t{1} << 20);
  try {
    TFile file;
    if (OpenForReading(file, input.Path) != 0) std::abort();
    TCLUHeader header;
    TSource source = StreamSource(file);
    TOpenInputs inputs;
    AddOpenInput(inputs, file);
    if (IsValid(ReadCLUHeader(source, header))) ExtractSamples(header, file, inputs);
  } catch (const TRunFailure&) {
  } catch (const std::bad_alloc&) {  // the run frame reports it and ends the run
  }
  EmptyScratchDirectory();
  return 0;
}

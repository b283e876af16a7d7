// The coder of encoder.h for sound that is never held whole, in two passes.
// The forward pass takes the samples in pieces of any size and runs
// CodeSamples' dynamic programme over them, whose costs live in rings of a
// bounded size; of what it finds it hands out only the block that ends each
// prefix (one 2-byte choice a sample, in blocks), and it gives the coding's
// length and how many samples it codes (those up to the last one that is
// not zero: SamplesToCode). The backward pass then follows the choices from
// the last sample back, as CodeSamples does, reading the choices and the
// samples in blocks from their ends, and writes the coded bytes in blocks
// from the end of the coding to its start, each at its position. Together
// they give byte for byte what CodeSamples gives. A pass belongs to one
// thread; passes of their own may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The block that ends a cheapest coding of a prefix, as CodeSamples keeps it:
// a run of n samples as n - 1, a literal block of n as 0x8000 | (n - 1).
using TChoice = std::uint16_t;

// Takes the choices of the next samples, in order.
using TChoiceSink = std::function<void(const TChoice* choices, std::size_t count)>;

// A literal block that starts after J samples, and its cost less 2 J.
struct TPassLiteralStart {
  std::uint64_t J = 0;
  std::int64_t Value = 0;
};

struct TCodingPass {
  TChoiceSink Sink;
  std::vector<std::uint64_t> Cost;        // a ring: the cheapest coding of each recent prefix
  std::vector<TPassLiteralStart> Window;  // a ring: the literal starts worth keeping, oldest first
  std::size_t Head = 0;
  std::size_t Tail = 0;
  std::uint64_t Planned = 0;   // samples through the programme
  std::uint64_t RunStart = 0;  // where the samples equal to the last one planned begin
  std::uint16_t Previous = 0;  // the last sample planned
  std::uint64_t Zeros = 0;     // zero samples after it, planned once a sample that is not zero follows
  bool HaveHalf = false;       // a sample's first byte, ending the last piece
  std::uint8_t Half = 0;
  std::vector<TChoice> Block;  // choices not yet handed out
  std::size_t BlockUsed = 0;
};

// Starts a pass over sound of at most bytes bytes (which sizes its rings and
// blocks), whose choices go to sink. A pass may be started again for other
// sound: its rings, when large enough already, are kept.
void StartCodingPass(TCodingPass& pass, std::uint64_t bytes, TChoiceSink sink);

// Takes the next bytes of the sound, 16-bit little-endian samples; an odd
// last byte is no sample.
void PassSound(TCodingPass& pass, const std::uint8_t* bytes, std::size_t count);

struct TCodingSize {
  std::uint64_t Samples = 0;  // coded: those up to the last that is not zero
  std::uint64_t Size = 0;     // the length of their shortest coding
};

// Hands out the last choices; what the pass found.
TCodingSize EndCodingPass(TCodingPass& pass);

// Where the backward pass reads and writes: the choices of samples first to
// first + count, the bytes of those samples (2 count of them), and coded
// bytes at a position of the coding. Each reads or writes all it is asked
// for, or gives false (its failure is the caller's to keep), which ends the
// pass.
struct TCodingIo {
  std::function<bool(std::uint64_t first, std::size_t count, TChoice* choices)> ReadChoices;
  std::function<bool(std::uint64_t first, std::size_t count, std::uint8_t* bytes)> ReadSamples;
  std::function<bool(std::uint64_t at, const std::uint8_t* bytes, std::size_t count)> WriteCoded;
};

// The blocks of the backward pass: choices, samples, coded bytes.
struct TCodingBlocks {
  std::size_t Choices = std::size_t{1} << 16;
  std::size_t Samples = std::size_t{1} << 19;
  std::size_t Coded = std::size_t{1} << 20;
};

// Writes the coding that the forward pass found. False when the choices and
// samples read do not make a coding of its size: a block longer than the
// samples before it, lengths that do not add up, or a run whose samples are
// not all equal (the samples changed since the forward pass), and when a
// read or write of io failed; what was written is then of no use.
bool WriteCodingBackwards(const TCodingSize& coding, const TCodingIo& io, const TCodingBlocks& blocks = {});

// The writer of planned files (WritePlanInto in planned_file.h): the new file
// goes out front to back, small runs gathered in one block and written at
// once, with the patches laid over the bytes in the block, so that neither
// a piece nor a patch costs a call of its own. Every write goes to its
// place, never through the output's stream.
#include "file_steps.h"
#include "planned_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Bytes that end up at a place of the new file: one patch, or where patches
// overlap, all of them together.
struct TPatchSpan {
  std::uint64_t Position = 0;
  const unsigned char* Bytes = nullptr;
  std::size_t Size = 0;

  std::uint64_t End() const { return Position + Size; }
};

struct TPatchSpans {
  std::vector<TPatchSpan> Spans;                  // by position, none over another
  std::vector<std::vector<unsigned char>> Owned;  // the bytes of spans of overlapping patches
};

// The patches as spans that have the effect of writing them in order: a
// later patch's bytes over an earlier one's where they overlap.
TPatchSpans SpansOf(const std::vector<TFilePatch>& patches) {
  TPatchSpans spans;
  std::vector<std::size_t> order;
  order.reserve(patches.size());
  for (std::size_t k = 0; k < patches.size(); ++k)
    if (!patches[k].Bytes.empty()) order.push_back(k);
  const auto before = [&](std::size_t a, std::size_t b) { return patches[a].Position < patches[b].Position; };
  if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
  spans.Spans.reserve(order.size());
  for (std::size_t first = 0; first < order.size();) {
    const TFilePatch& lead = patches[order[first]];
    const std::uint64_t start = lead.Position;
    std::uint64_t end = start + lead.Bytes.size();
    std::size_t last = first + 1;
    // Patches that begin inside the ones before cover, with them, every byte up to end.
    for (; last < order.size() && patches[order[last]].Position < end; ++last)
      end = std::max(end, patches[order[last]].Position + patches[order[last]].Bytes.size());
    if (last == first + 1) {
      spans.Spans.push_back({start, lead.Bytes.data(), lead.Bytes.size()});
    } else {
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(first), order.begin() + static_cast<std::ptrdiff_t>(last));
      std::vector<unsigned char>& bytes = spans.Owned.emplace_back(static_cast<std::size_t>(end - start));
      for (std::size_t k = first; k < last; ++k) {
        const TFilePatch& patch = patches[order[k]];
        std::copy(patch.Bytes.begin(), patch.Bytes.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(patch.Position - start));
      }
      spans.Spans.push_back({start, bytes.data(), bytes.size()});
    }
    first = last;
  }
  return spans;
}

struct TPlanStream {
  TFile& Output;
  TCopyBlock& Block;
  TProgress& Progress;
  const std::vector<TPatchSpan>& Spans;
  std::size_t Next = 0;          // the first span not yet wholly laid over bytes
  std::uint64_t At = 0;          // where the held bytes go: all before is written
  std::size_t Held = 0;          // bytes gathered in the block
  std::vector<TPatchSpan> Late;  // parts of spans over bytes that went straight to the output
};

// Lays the spans over the held bytes and writes them.
TFileStep Flush(TPlanStream& stream) {
  if (stream.Held == 0) return std::nullopt;
  const std::uint64_t begin = stream.At;
  const std::uint64_t end = begin + stream.Held;
  for (; stream.Next < stream.Spans.size() && stream.Spans[stream.Next].Position < end; ++stream.Next) {
    const TPatchSpan& span = stream.Spans[stream.Next];
    const std::uint64_t from = std::max(span.Position, begin);
    const std::uint64_t to = std::min(span.End(), end);
    std::memcpy(stream.Block.Bytes.get() + (from - begin), span.Bytes + (from - span.Position),
                static_cast<std::size_t>(to - from));
    if (span.End() > end) break;  // the rest lies over bytes still to come
  }
  if (auto failed = TryWriteAllAt(stream.Output, begin, stream.Block.Bytes.get(), stream.Held)) return failed;
  AdvanceProgress(stream.Progress, stream.Held);
  stream.At = end;
  stream.Held = 0;
  return std::nullopt;
}

// The bytes from position on (one after those held) that no span lies over.
std::uint64_t UnpatchedFrom(const TPlanStream& stream, std::uint64_t position) {
  const auto over =
      std::partition_point(stream.Spans.begin() + static_cast<std::ptrdiff_t>(stream.Next), stream.Spans.end(),
                           [position](const TPatchSpan& span) { return span.End() <= position; });
  if (over == stream.Spans.end()) return std::numeric_limits<std::uint64_t>::max();
  return over->Position > position ? over->Position - position : 0;
}

// Puts count bytes of input from offset: read into the block, or copied
// inside the system where no span lies over a long enough stretch and the
// bytes keep their place within a page.
TFileStep PutOriginal(TPlanStream& stream, TFile& input, std::uint64_t offset, std::uint64_t count) {
  while (count > 0) {
    if (stream.Block.SystemCopy && count >= kSystemCopyThreshold && KeepsPagePlace(offset, stream.At + stream.Held)) {
      const std::uint64_t stretch = std::min(count, UnpatchedFrom(stream, stream.At + stream.Held));
      if (stretch >= kSystemCopyThreshold) {
        if (auto failed = Flush(stream)) return failed;
        if (auto failed =
                CopyAtWithProgress(input, offset, stream.Output, stream.At, stretch, stream.Block, stream.Progress))
          return failed;
        stream.At += stretch;
        offset += stretch;
        count -= stretch;
        continue;
      }
    }
    const std::size_t room = stream.Block.Size - stream.Held;
    const std::size_t take = count < room ? static_cast<std::size_t>(count) : room;
    if (auto failed = TryReadAllAt(input, offset, stream.Block.Bytes.get() + stream.Held, take)) return failed;
    stream.Held += take;
    offset += take;
    count -= take;
    if (stream.Held == stream.Block.Size)
      if (auto failed = Flush(stream)) return failed;
  }
  return std::nullopt;
}

// The bytes from begin to At went straight to the output: the
// parts of spans over them are written last.
void PassStraightBytes(TPlanStream& stream, std::uint64_t begin) {
  const std::uint64_t end = stream.At;
  for (; stream.Next < stream.Spans.size() && stream.Spans[stream.Next].Position < end; ++stream.Next) {
    const TPatchSpan& span = stream.Spans[stream.Next];
    const std::uint64_t from = std::max(span.Position, begin);
    const std::uint64_t to = std::min(span.End(), end);
    stream.Late.push_back({from, span.Bytes + (from - span.Position), static_cast<std::size_t>(to - from)});
    if (span.End() > end) break;
  }
}

TFileStep CopyReplacement(const TFilePiece& piece, const TFile& output, std::uint64_t position, TProgress& progress) {
  const std::string& path = piece.Replacement->Path;
  TFile replacement;
  if (const TOsError error = OpenReplacement(replacement, *piece.Replacement); error != 0)
    return OsFailureAt("open", path, error);
  TCopyBlock own;  // the system's answer on copying is the replacement's own
  StartCopyBlock(own, kBlockSize);
  TFileStep failed = CopyAtWithProgress(replacement, 0, output, position, piece.Count, own, progress);
  // The file must have kept the size it was planned with: no bytes of it are left out.
  std::uint64_t size = 0;
  if (!failed) failed = TryFileSize(replacement, size);
  if (!failed && size != piece.Count)
    failed = FailureAt("read", replacement.Path, "the file changed size during the repack");
  CloseInput(replacement);
  return failed;
}

// Writes a replacement straight to the output.
TFileStep PutStraight(TPlanStream& stream, const TFilePiece& piece) {
  if (auto failed = Flush(stream)) return failed;
  const std::uint64_t begin = stream.At;
  if (piece.Source != TPieceSource::Replacement)
    return FailureAt("write", stream.Output.Path, "a coded sample goes through the speech writer");
  if (auto failed = CopyReplacement(piece, stream.Output, begin, stream.Progress)) return failed;
  stream.At += piece.Count;
  PassStraightBytes(stream, begin);
  return std::nullopt;
}

// The front-to-back pass: every piece, with the spans over them; gives the
// parts of spans to be written last.
TFileStep WritePieces(const TPlannedFile& plan, const std::vector<TPatchSpan>& spans, TFile& original, TFile& output,
                      TCopyBlock& block, TProgress& progress, std::vector<TPatchSpan>& late) {
  TPlanStream stream{output, block, progress, spans, 0, 0, 0, {}};
  // Original pieces that follow on in the input, not yet put.
  TFilePiece run = OriginalPiece(0, 0);
  for (const TFilePiece& piece : plan.Pieces) {
    if (FollowsOn(run, piece)) {
      run.Count += piece.Count;
      continue;
    }
    if (auto failed = PutOriginal(stream, original, run.Offset, run.Count)) return failed;
    run = OriginalPiece(piece.Offset, 0);
    if (piece.Source == TPieceSource::Original)
      run.Count = piece.Count;
    else if (auto failed = PutStraight(stream, piece))
      return failed;
  }
  if (auto failed = PutOriginal(stream, original, run.Offset, run.Count)) return failed;
  if (auto failed = Flush(stream)) return failed;
  // What lies past the pieces goes there too, as a write there would put it.
  for (std::size_t k = stream.Next; k < stream.Spans.size(); ++k) {
    const TPatchSpan& span = stream.Spans[k];
    const std::uint64_t from = std::max(span.Position, stream.At);
    stream.Late.push_back({from, span.Bytes + (from - span.Position), static_cast<std::size_t>(span.End() - from)});
  }
  late = std::move(stream.Late);
  return std::nullopt;
}

}  // namespace

TFileStep WritePlanInto(const TPlannedFile& plan, TFile& original, TFile& output, TCopyBlock& block,
                        TProgress& progress) {
  const TPatchSpans spans = SpansOf(plan.Patches);
  std::vector<TPatchSpan> late;
  if (auto failed = WritePieces(plan, spans.Spans, original, output, block, progress, late)) return failed;
  // Over everything, once all is written.
  for (const TPatchSpan& each : late)
    if (auto failed = TryWriteAllAt(output, each.Position, each.Bytes, each.Size)) return failed;
  ForgetStreamPosition(output);
  return std::nullopt;
}

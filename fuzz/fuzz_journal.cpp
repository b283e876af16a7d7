// The journal of a repack read back, and the recovery planned from it over a
// folder listing that the input also makes up. A journal read is written
// again record by record and reads back the same; a plan without a problem
// acts only on names a run makes, inside the folders the journal records,
// on files and folders whose identity is the one recorded; a journal whose
// names are refused gets no step.
//
// Input: one byte of choices (bit 0: the Windows rules of names; bit 1: the
// journal's lines come without their checksums, which are added here, so
// that mutations reach past the checksum), then the bytes that make up the
// listing, up to the first newline, then the journal.
#include "journal.h"
#include "recovery_plan.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// Draws from the listing's bytes, and zeros once they run out.
struct TDraw {
  std::string_view Bytes;
  std::size_t At = 0;
  unsigned Next() { return At < Bytes.size() ? static_cast<unsigned char>(Bytes[At++]) : 0; }
};

// A name's state: absent, the identity recorded, or another one.
TNameState Choose(TDraw& draw, const TOsIdentity& recorded) {
  switch (draw.Next() % 3) {
    case 0:
      return {};
    case 1:
      return {true, recorded};
    default:
      return {true, {recorded.Volume, recorded.File + 1}};
  }
}

// Each line with the checksum that a run would have given it.
std::string WithChecksums(std::string_view bodies) {
  std::string text;
  for (std::size_t at = 0; at < bodies.size();) {
    const std::size_t end = bodies.find('\n', at);
    const std::string_view body = bodies.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::uint32_t hash = 2166136261u;
    for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += body;
    text += " #";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(hash >> shift) & 15];
    text += '\n';
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return text;
}

std::string Rewritten(const TJournal& journal) {
  std::string text = JournalHeader(journal.RootMade, journal.Root);
  for (std::size_t i = 0; i < journal.Folders.size(); ++i) text += FolderRecord(i + 1, journal.Folders[i]);
  for (std::size_t i = 0; i < journal.Outputs.size(); ++i) text += OutputRecord(i, journal.Outputs[i]);
  for (std::size_t i = 0; i < journal.Outputs.size(); ++i)
    if (journal.Outputs[i].Moving) text += MoveRecord(i, journal.Outputs[i]);
  if (journal.Begun) text += BeginRecord(journal.Outputs.size());
  if (journal.Committed) text += CommittedRecord();
  return text;
}

bool SameJournal(const TJournal& a, const TJournal& b) {
  if (a.RootMade != b.RootMade || a.Root != b.Root || a.Begun != b.Begun || a.Committed != b.Committed ||
      a.Folders.size() != b.Folders.size() || a.Outputs.size() != b.Outputs.size())
    return false;
  for (std::size_t i = 0; i < a.Folders.size(); ++i) {
    const TJournalFolder& x = a.Folders[i];
    const TJournalFolder& y = b.Folders[i];
    if (x.Parent != y.Parent || x.Name != y.Name || x.Made != y.Made || x.Known != y.Known ||
        (x.Known && x.Identity != y.Identity))
      return false;
  }
  for (std::size_t i = 0; i < a.Outputs.size(); ++i) {
    const TJournalOutput& x = a.Outputs[i];
    const TJournalOutput& y = b.Outputs[i];
    if (x.Folder != y.Folder || x.Final != y.Final || x.Temporary != y.Temporary || x.Aside != y.Aside ||
        x.Moving != y.Moving || x.HadOld != y.HadOld || (x.Moving && x.New != y.New) || (x.HadOld && x.Old != y.Old))
      return false;
  }
  return true;
}

// Every step of a plan that may be followed stays within what the run made.
void CheckPlan(const TJournal& journal, const TRecoveryView& view, const TRecoveryPlan& plan, TOsPathStyle style) {
  if (!plan.Problem.empty()) {
    Require(plan.Steps.empty());
    return;
  }
  Require(JournalNameProblem(journal, style).empty());
  Require(!journal.Header || view.Root == journal.Root || plan.Steps.empty());
  const auto folderMatches = [&](std::size_t folder) {
    if (folder == 0) return true;
    Require(folder <= journal.Folders.size());
    const TJournalFolder& record = journal.Folders[folder - 1];
    return record.Known && view.Folders[folder - 1].Present && view.Folders[folder - 1].Identity == record.Identity;
  };
  for (const TRecoveryStep& step : plan.Steps) {
    Require(step.Folder <= journal.Folders.size());
    if (step.Kind == TRecoveryStepKind::RemoveRoot) {
      Require(journal.RootMade && !journal.Committed);
      continue;
    }
    Require(folderMatches(step.Folder));
    Require(IsPlainName(step.Name, style));
    if (step.Kind == TRecoveryStepKind::RemoveFolder) {
      Require(!journal.Committed && step.Closes >= 1 && step.Closes <= journal.Folders.size());
      const TJournalFolder& record = journal.Folders[step.Closes - 1];
      Require(record.Made && record.Name == step.Name && record.Parent == step.Folder && folderMatches(step.Closes));
      continue;
    }
    // The output the step belongs to, by its names.
    bool found = false;
    for (std::size_t i = 0; i < journal.Outputs.size() && !found; ++i) {
      const TJournalOutput& output = journal.Outputs[i];
      const TOutputState& state = view.Outputs[i];
      if (output.Folder != step.Folder) continue;
      if (step.Kind == TRecoveryStepKind::Rename) {
        found = step.Name == output.Aside && step.To == output.Final && !journal.Committed && journal.Begun &&
                output.HadOld && state.Aside.Present && state.Aside.Identity == output.Old &&
                (!state.Final.Present || state.Final.Identity == output.New);
      } else if (step.Name == output.Temporary) {
        found = state.Temporary.Present && IsRunTemporaryPair(output.Temporary, output.Aside);
      } else if (step.Name == output.Aside) {
        found = journal.Committed && output.HadOld && state.Aside.Present && state.Aside.Identity == output.Old;
      } else if (step.Name == output.Final) {
        found = !journal.Committed && journal.Begun && output.Moving && !output.HadOld && state.Final.Present &&
                state.Final.Identity == output.New && !state.Temporary.Present;
      }
    }
    Require(found);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const TOsPathStyle style = (data[0] & 1) != 0 ? TOsPathStyle::Windows : TOsPathStyle::Posix;
  std::string_view rest = input.substr(1);
  const std::size_t end = rest.find('\n');
  TDraw draw{end == std::string_view::npos ? std::string_view() : rest.substr(0, end)};
  const std::string_view given = end == std::string_view::npos ? rest : rest.substr(end + 1);
  const std::string text = (data[0] & 2) != 0 ? WithChecksums(given) : std::string(given);

  TJournal journal;
  std::string problem;
  if (!ParseJournal(text, journal, problem)) {
    Require(!problem.empty());
    return 0;
  }
  if (journal.Header) {
    TJournal again;
    Require(ParseJournal(Rewritten(journal), again, problem));
    Require(SameJournal(journal, again));
  }

  TRecoveryView view;
  view.Root = (draw.Next() & 1) != 0 ? journal.Root : TOsIdentity{journal.Root.Volume, journal.Root.File + 1};
  for (const TJournalFolder& folder : journal.Folders)
    view.Folders.push_back(folder.Known ? Choose(draw, folder.Identity) : TNameState{});
  for (const TJournalOutput& output : journal.Outputs)
    view.Outputs.push_back({Choose(draw, output.New), Choose(draw, output.Old), Choose(draw, output.New)});
  CheckPlan(journal, view, PlanRecovery(journal, view, style), style);
  if (!JournalNameProblem(journal, style).empty()) Require(!PlanRecovery(journal, view, style).Problem.empty());
  return 0;
}

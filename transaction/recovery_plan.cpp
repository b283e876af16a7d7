/*
 * Compares a parsed journal with what was seen in its folders and turns the two into an ordered
 * list of steps, touching no file itself. PlanRecovery checks the names first, then the shape of
 * the view, then the identities of the folders, and only after that asks FinishSteps or
 * RollBackSteps about each output, depending on whether the commit was recorded. A plan with a
 * Problem carries no steps, so a caller follows either the whole plan or nothing. Folder numbers
 * count from 1 in the journal's list, 0 being the output folder, hence the "- 1" at each lookup.
 */
#include "recovery_plan.h"

#include <array>

namespace {

constexpr std::string_view kTemporaryStem = ".clustertool-";

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// The names Windows gives its devices, in every folder and with any extension.
bool IsDeviceName(std::string_view name) {
  // Cut at the first dot, then stripped of trailing spaces: both "nul.tar.gz" and "NUL .txt" come
  // down to the device.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kFixed)
    if (SameAsciiIgnoringCase(base, device)) return true;
  // The size is tested first, so base[3] exists; "COM1" is refused, while "COM10" is an ordinary
  // name.
  return base.size() == 4 &&
         (SameAsciiIgnoringCase(base.substr(0, 3), "COM") || SameAsciiIgnoringCase(base.substr(0, 3), "LPT")) &&
         base[3] >= '0' && base[3] <= '9';
}

// The digits are compared as text and never converted, so a long number cannot overflow.
bool IsDecimal(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The number between the stem and the ending, when name has both.
bool RunNumber(std::string_view name, std::string_view ending, std::string_view& number) {
  if (!name.starts_with(kTemporaryStem) || !name.ends_with(ending)) return false;
  if (name.size() < kTemporaryStem.size() + ending.size()) return false;
  // For ".clustertool-12.tmp", 19 characters less 13 and 4 leave the 2 of "12"; the length check
  // above keeps this subtraction from wrapping.
  number = name.substr(kTemporaryStem.size(), name.size() - kTemporaryStem.size() - ending.size());
  return IsDecimal(number);
}

// A name as a message shows it: in quotes, bytes outside printable ASCII as \xHH.
std::string Quoted(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : name) {
    // Where char is signed, a byte from 0x80 up would be negative and index kDigits out of bounds.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
  }
  return text + "\"";
}

// Doubles as the range check: a number past the end of the list is not known, which later lookups
// by folder number rely on.
bool FolderKnown(const TJournal& journal, std::size_t folder) {
  return folder == 0 || (folder <= journal.Folders.size() && journal.Folders[folder - 1].Known);
}

// The pointer is stored, not the text, so problem must outlive the steps; the callers pass
// literals.
TOutputSteps Refused(const char* problem, bool removeTemporary) {
  TOutputSteps steps;
  steps.RemoveTemporary = removeTemporary;
  steps.Problem = problem;
  return steps;
}

void AddStep(TRecoveryPlan& plan, TRecoveryStepKind kind, std::size_t folder, const std::string& name,
             const std::string& to = {}) {
  plan.Steps.push_back({kind, folder, name, to, 0});
}

}  // namespace

// Accepts a single path component only, so that a name joined to a held folder cannot lead out of
// it. Both slashes are refused in either style.
bool IsPlainName(std::string_view name, TOsPathStyle style) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  if (style == TOsPathStyle::Posix) return true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return false;
  }
  // Windows drops trailing dots and spaces, so "a." would reach the file "a".
  return name.back() != '.' && name.back() != ' ' && !IsDeviceName(name);
}

// ".clustertool-7.tmp" goes with ".clustertool-7.old" but not with ".clustertool-07.old", as the
// digits must match exactly.
bool IsRunTemporaryPair(std::string_view temporary, std::string_view aside) {
  std::string_view first;
  std::string_view second;
  return RunNumber(temporary, ".tmp", first) && RunNumber(aside, ".old", second) && first == second;
}

std::string JournalNameProblem(const TJournal& journal, TOsPathStyle style) {
  for (const TJournalFolder& folder : journal.Folders) {
    if (!IsPlainName(folder.Name, style)) return "a folder named " + Quoted(folder.Name);
    if (!FolderKnown(journal, folder.Parent))
      return "the folder " + Quoted(folder.Name) + " inside one whose identity it does not record";
  }
  for (const TJournalOutput& output : journal.Outputs) {
    // Case is ignored because on many file systems another spelling of the journal's name would
    // still be the journal.
    if (!IsPlainName(output.Final, style) || SameAsciiIgnoringCase(output.Final, kJournalName))
      return "an output named " + Quoted(output.Final);
    if (!IsRunTemporaryPair(output.Temporary, output.Aside))
      return "the output " + Quoted(output.Final) + " with the temporary names " + Quoted(output.Temporary) + " and " +
             Quoted(output.Aside) + ", which no repack makes";
    if (!FolderKnown(journal, output.Folder))
      return "the output " + Quoted(output.Final) + " in a folder whose identity it does not record";
  }
  return {};
}

// Works from what is on the disk, so it can be planned again after a roll-back that stopped
// halfway: an old file already restored is no longer at its aside name, and its output is then
// left alone.
TOutputSteps RollBackSteps(const TJournalOutput& output, bool begun, const TOutputState& state) {
  TOutputSteps steps;
  steps.RemoveTemporary = state.Temporary.Present;
  if (!begun || !output.Moving) return steps;
  if (output.HadOld) {
    if (!state.Aside.Present) return steps;  // the old file never moved
    if (state.Aside.Identity != output.Old)
      return Refused("its aside name holds a file that the stopped repack did not move there", steps.RemoveTemporary);
    // The old file is about to be renamed onto this name, so a file there must be the run's own.
    // None at all is fine: the run may have stopped between its two renames.
    if (state.Final.Present && state.Final.Identity != output.New)
      return Refused("its name holds a file that the stopped repack did not write", steps.RemoveTemporary);
    steps.RestoreAside = true;
  } else if (!state.Temporary.Present && state.Final.Present) {
    // The temporary took the output's name, where no file was before.
    if (state.Final.Identity != output.New)
      return Refused("its name holds a file that the stopped repack did not write", steps.RemoveTemporary);
    // Reached only with the temporary gone; while it is still there, a file at the output's name
    // did not come from it and stays.
    steps.RemoveFinal = true;
  }
  return steps;
}

// The new files are already in place after a commit, so only leftovers go, and the output's own
// name is not looked at.
TOutputSteps FinishSteps(const TJournalOutput& output, const TOutputState& state) {
  TOutputSteps steps;
  steps.RemoveTemporary = state.Temporary.Present;
  if (output.HadOld && state.Aside.Present) {
    if (state.Aside.Identity != output.Old)
      return Refused("its aside name holds a file that the stopped repack did not move there", steps.RemoveTemporary);
    steps.RemoveAside = true;
  }
  return steps;
}

TRecoveryPlan PlanRecovery(const TJournal& journal, const TRecoveryView& view, TOsPathStyle style) {
  TRecoveryPlan plan;
  plan.Completes = journal.Committed;
  if (std::string problem = JournalNameProblem(journal, style); !problem.empty()) {
    plan.Problem = "it names " + problem;
    return plan;
  }
  // The loops below index both lists with the same number.
  if (view.Folders.size() != journal.Folders.size() || view.Outputs.size() != journal.Outputs.size()) {
    plan.Problem = "the folders were not looked at as it names them";
    return plan;
  }
  // A journal without its header names nothing: only the journal itself goes.
  if (!journal.Header) return plan;
  if (view.Root != journal.Root) {
    plan.Problem = "it was written in another folder (the folder was copied, or the journal came from elsewhere)";
    return plan;
  }
  for (std::size_t i = 0; i < journal.Folders.size(); ++i) {
    const TJournalFolder& folder = journal.Folders[i];
    // A folder that is missing is no problem here; its outputs are passed over below.
    if (view.Folders[i].Present && folder.Known && view.Folders[i].Identity != folder.Identity) {
      plan.Problem = "the folder " + Quoted(folder.Name) + " is not the one that the stopped repack wrote into";
      return plan;
    }
  }
  const auto folderThere = [&](std::size_t folder) {
    return folder == 0 || (view.Folders[folder - 1].Present && journal.Folders[folder - 1].Known);
  };
  // With three outputs, a roll-back takes 2, 1, 0 and a finish 0, 1, 2.
  for (std::size_t k = 0; k < journal.Outputs.size(); ++k) {
    // Rolled back the last first, as the run itself does.
    const std::size_t i = journal.Committed ? k : journal.Outputs.size() - 1 - k;
    const TJournalOutput& output = journal.Outputs[i];
    if (!folderThere(output.Folder)) continue;  // nothing of the run's is in a folder that is gone
    const TOutputSteps steps = journal.Committed ? FinishSteps(output, view.Outputs[i])
                                                 : RollBackSteps(output, journal.Begun, view.Outputs[i]);
    if (steps.Problem != nullptr) {
      plan.Problem = "the output " + Quoted(output.Final) + ": " + steps.Problem;
      // Steps planned for earlier outputs are dropped too, so one refused output leaves all of
      // them untouched.
      plan.Steps.clear();
      return plan;
    }
    // At most one of the first three applies to an output; the temporary's removal comes last.
    if (steps.RestoreAside) AddStep(plan, TRecoveryStepKind::Rename, output.Folder, output.Aside, output.Final);
    if (steps.RemoveFinal) AddStep(plan, TRecoveryStepKind::Remove, output.Folder, output.Final);
    if (steps.RemoveAside) AddStep(plan, TRecoveryStepKind::Remove, output.Folder, output.Aside);
    if (steps.RemoveTemporary) AddStep(plan, TRecoveryStepKind::Remove, output.Folder, output.Temporary);
  }
  if (journal.Committed) return plan;
  // The folders the run made, the deepest first: only those that are the
  // folders it made, and only while empty (the removal itself refuses others).
  for (std::size_t number = journal.Folders.size(); number > 0; --number) {
    const TJournalFolder& folder = journal.Folders[number - 1];
    if (!folder.Made || !folderThere(number) || !folderThere(folder.Parent)) continue;
    // The last field is the folder's own number, whose handle must be closed before the removal.
    plan.Steps.push_back({TRecoveryStepKind::RemoveFolder, folder.Parent, folder.Name, {}, number});
  }
  if (journal.RootMade) plan.Steps.push_back({TRecoveryStepKind::RemoveRoot, 0, {}, {}, 0});
  return plan;
}

#include "usage_hints.h"

#include "command_line.h"
#include "fail.h"
#include "file.h"
#include "file_kinds.h"
#include "platform.h"
#include "rif.h"
#include "text_format.h"
#include "walker.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace {

// The operand words that the hints know, by their name in the usage lines.
const std::map<std::string_view, TOperandKind>& KnownWords() {
  static const std::map<std::string_view, TOperandKind> words{
      {"INDEX", TOperandKind::File},          {"CLUSTER", TOperandKind::File},     {"MASK", TOperandKind::Mask},
      {"REPLACEMENTS", TOperandKind::Folder}, {"OUTDIR", TOperandKind::OutFolder},
  };
  return words;
}

std::string gRunningCommand;
TCommandLine gRunningLine;

// Whether an operand fits the word at its place: surely, surely not, or
// nothing to tell (a missing path, which only the command can judge).
enum class TFit { Fits, Unknown, Misfits };

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

TFit FitOf(TOperandKind kind, TPathState state, const std::string& operand) {
  switch (kind) {
    case TOperandKind::Any:
      return TFit::Fits;
    case TOperandKind::File:
      return state == TPathState::File ? TFit::Fits : state == TPathState::Folder ? TFit::Misfits : TFit::Unknown;
    case TOperandKind::Mask:
      if (state == TPathState::Folder) return TFit::Misfits;
      return state == TPathState::File || HasWildcard(operand) ? TFit::Fits : TFit::Unknown;
    case TOperandKind::Folder:
      return state == TPathState::Folder ? TFit::Fits : state == TPathState::File ? TFit::Misfits : TFit::Unknown;
    case TOperandKind::OutFolder:
      // A missing path is a folder yet to be made, unless it is a mask.
      if (state == TPathState::Folder || (state == TPathState::Missing && !HasWildcard(operand))) return TFit::Fits;
      return state == TPathState::File ? TFit::Misfits : TFit::Unknown;
  }
  return TFit::Unknown;
}

// The operands' states, each looked at once and only when asked for.
class TStates {
 public:
  TStates(const std::vector<std::string>& operands, const TPathProbe& probe) : Operands(operands), Probe(probe) {
    Known.resize(operands.size());
  }
  TPathState operator[](std::size_t i) {
    if (!Known[i]) Known[i] = Probe(Operands[i]);
    return *Known[i];
  }

 private:
  const std::vector<std::string>& Operands;
  const TPathProbe& Probe;
  std::vector<std::optional<TPathState>> Known;
};

// No word takes the operands that the others leave.
constexpr std::size_t kNoSpread = static_cast<std::size_t>(-1);

// The word of each operand when the words come in the given order, the word
// spread (a repeated one, or a mask that the shell expanded) taking every
// operand the others leave it, at least one; empty when the count does not
// split so.
std::vector<std::size_t> Assign(const std::vector<TOperandWord>& words, const std::vector<std::size_t>& order,
                                std::size_t count, std::size_t spread) {
  if (count < words.size() || (spread == kNoSpread && count != words.size())) return {};
  std::vector<std::size_t> assigned;
  for (const std::size_t w : order) assigned.insert(assigned.end(), w == spread ? count - (words.size() - 1) : 1, w);
  return assigned;
}

// The repeated word, which takes the operands the others leave: kNoSpread
// when there is none, nothing when there is more than one.
std::optional<std::size_t> RepeatedWord(const std::vector<TOperandWord>& words) {
  std::size_t spread = kNoSpread;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (!words[w].Repeated) continue;
    if (spread != kNoSpread) return std::nullopt;
    spread = w;
  }
  return spread;
}

// The word of each operand in the usage's own order; empty when the count
// does not split so, or more than one word is repeated.
std::vector<std::size_t> GivenOrder(const std::vector<TOperandWord>& words, std::size_t count) {
  const std::optional<std::size_t> spread = RepeatedWord(words);
  if (!spread) return {};
  std::vector<std::size_t> order(words.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  return Assign(words, order, count, *spread);
}

// How far an order is from the usage's: the pairs of words it swaps.
std::size_t Inversions(const std::vector<std::size_t>& order) {
  std::size_t inversions = 0;
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t j = i + 1; j < order.size(); ++j)
      if (order[i] > order[j]) ++inversions;
  return inversions;
}

// A word of a command line as the shell takes it back: quoted unless it is
// made of characters that a shell leaves alone (and the platform's own
// directory separator).
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == kOsDirectorySeparator ||
           std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Whether every operand fits its word: surely (strict), or at least not
// surely not. What an expanded mask gave must each exist, a file or a
// folder (a mask such as dir/* matches both).
bool Fitting(const std::vector<TOperandWord>& words, const std::vector<std::string>& operands, TStates& states,
             const std::vector<std::size_t>& assigned, std::size_t expanded, bool strict) {
  if (assigned.empty()) return false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (assigned[i] == expanded) {
      if (states[i] != TPathState::File && states[i] != TPathState::Folder) return false;
      continue;
    }
    const TFit fit = FitOf(words[assigned[i]].Kind, states[i], operands[i]);
    if (fit == TFit::Misfits || (strict && fit != TFit::Fits)) return false;
  }
  return true;
}

// The word of each operand in the order of the words closest to the usage's
// in which every operand surely fits; empty when there is none. spread is
// the word that takes the operands the others leave: the repeated one, or a
// mask that the shell expanded (a word that is not repeated).
std::vector<std::size_t> ClosestFitting(const std::vector<TOperandWord>& words,
                                        const std::vector<std::string>& operands, TStates& states, std::size_t spread) {
  const std::size_t expanded = spread != kNoSpread && !words[spread].Repeated ? spread : kNoSpread;
  std::vector<std::size_t> order(words.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::size_t> best;
  std::size_t bestInversions = 0;
  do {
    const std::vector<std::size_t> assigned = Assign(words, order, operands.size(), spread);
    if (!Fitting(words, operands, states, assigned, expanded, true)) continue;
    if (best.empty() || Inversions(order) < bestInversions) {
      best = assigned;
      bestInversions = Inversions(order);
    }
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

// The command line with the operands in the usage's order, the operands of
// the word replaced (if any) given as the one word replacement.
std::string Suggestion(const TCommand& command, const TCommandLine& line, const std::vector<TOperandWord>& words,
                       const std::vector<std::size_t>& assigned, std::size_t replaced, const std::string& replacement) {
  std::string suggested = "clustertool " + std::string(command.Name);
  const auto add = [&suggested](const std::string& word) {
    suggested += ' ';
    suggested += word;
  };
  // Each option that takes a value has it in Values, in the same order.
  std::size_t value = 0;
  for (const std::string& option : line.Options) {
    add(ShellWord(option));
    if (value < line.Values.size() && line.Values[value].first == option) add(ShellWord(line.Values[value++].second));
  }
  if (std::any_of(line.Operands.begin(), line.Operands.end(), [](const std::string& o) { return o.starts_with("-"); }))
    add("--");
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w == replaced) {
      add(ShellWord(replacement));
      continue;
    }
    for (std::size_t i = 0; i < line.Operands.size(); ++i)
      if (assigned[i] == w) add(ShellWord(line.Operands[i]));
  }
  return suggested;
}

std::string ExtensionOf(const std::string& path) {
  const std::string name = path.substr(DirectoryPrefix(path).size());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Whether the files share their folder and an extension, as the files that
// a mask such as dir/*.clu matches do.
bool LookMatchedByOneMask(const std::vector<std::string>& files) {
  const std::string extension = ExtensionOf(files.front());
  return !extension.empty() && std::all_of(files.begin(), files.end(), [&](const std::string& file) {
    return DirectoryPrefix(file) == DirectoryPrefix(files.front()) && ExtensionOf(file) == extension;
  });
}

// The mask that the shell may have expanded into files, as far as they
// tell: their common folder, "*", and their common extension.
std::string GuessedMask(const std::vector<std::string>& files) {
  std::string folder = DirectoryPrefix(files.front());
  std::string extension = ExtensionOf(files.front());
  for (const std::string& file : files) {
    if (DirectoryPrefix(file) != folder) folder.clear();
    if (ExtensionOf(file) != extension) extension.clear();
  }
  return folder + "*" + extension;
}

std::string StateName(TPathState state) {
  return state == TPathState::Folder ? "a folder" : "a file";
}

}  // namespace

std::vector<TOperandWord> OperandWords(std::string_view usage) {
  std::vector<TOperandWord> words;
  int depth = 0;  // inside brackets: an option and its argument
  while (!usage.empty()) {
    const std::size_t end = usage.find(' ');
    std::string_view word = usage.substr(0, end);
    usage.remove_prefix(end == std::string_view::npos ? usage.size() : end + 1);
    const int opened = static_cast<int>(std::count(word.begin(), word.end(), '['));
    const int closed = static_cast<int>(std::count(word.begin(), word.end(), ']'));
    const bool inside = depth > 0 || opened > 0;
    depth += opened - closed;
    if (inside || word.empty()) continue;
    TOperandWord operand;
    if (word.ends_with("...")) {
      operand.Repeated = true;
      word.remove_suffix(3);
    }
    if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'') word = word.substr(1, word.size() - 2);
    operand.Name = std::string(word);
    const auto known = KnownWords().find(word);
    if (known != KnownWords().end()) operand.Kind = known->second;
    words.push_back(operand);
  }
  return words;
}

TPathState ProbePath(const std::string& path) {
  TOsEntryKind kind = TOsEntryKind::Other;
  if (const TOsError error = OsPathKind(path, kind); error != 0)
    return OsNoSuchFile(error) ? TPathState::Missing : TPathState::Other;
  return kind == TOsEntryKind::File        ? TPathState::File
         : kind == TOsEntryKind::Directory ? TPathState::Folder
                                           : TPathState::Other;
}

std::vector<std::string> CountHints(const TCommand& command, const TCommandLine& line, const TPathProbe& probe) {
  const std::vector<TOperandWord> words = OperandWords(command.Usage);
  const std::vector<std::string>& operands = line.Operands;
  // A repeated word takes any count beyond the others, so only fixed words
  // can be given too many operands.
  if (operands.size() <= words.size() ||
      std::any_of(words.begin(), words.end(), [](const TOperandWord& w) { return w.Repeated; }))
    return {};
  TStates states(operands, probe);
  for (std::size_t mask = 0; mask < words.size(); ++mask) {
    if (words[mask].Kind != TOperandKind::Mask) continue;
    // The order in which the mask's files look most like what one mask
    // matches (a common folder and extension), the usage's own first, then
    // the closest other one in which every operand surely fits.
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::size_t> best;
    std::vector<std::string> bestFiles;
    std::tuple<bool, std::size_t> bestRank;
    bool bestAsGiven = false;
    do {
      const std::size_t inversions = Inversions(order);
      const std::vector<std::size_t> assigned = Assign(words, order, operands.size(), mask);
      if (!Fitting(words, operands, states, assigned, mask, inversions != 0)) continue;
      std::vector<std::string> files;
      std::size_t plainFiles = 0;
      for (std::size_t i = 0; i < operands.size(); ++i) {
        if (assigned[i] != mask) continue;
        files.push_back(operands[i]);
        if (states[i] == TPathState::File) ++plainFiles;
      }
      if (plainFiles < 2) continue;
      const std::tuple<bool, std::size_t> rank{!LookMatchedByOneMask(files), inversions};
      if (best.empty() || rank < bestRank) {
        best = assigned;
        bestFiles = files;
        bestRank = rank;
        bestAsGiven = inversions == 0;
      }
    } while (std::next_permutation(order.begin(), order.end()));
    if (best.empty()) continue;
    const std::string guessed = GuessedMask(bestFiles);
    std::vector<std::string> hints{"hint: quote the mask, as in " + ShellWord(guessed) +
                                   "; unquoted, the shell put its " + Decimal(bestFiles.size()) +
                                   " matches where one " + words[mask].Name + " goes"};
    if (!bestAsGiven)
      hints.push_back("hint: in the order of the usage line: " + Suggestion(command, line, words, best, mask, guessed));
    return hints;
  }
  return {};
}

TOrderAdvice OrderAdvice(const TCommand& command, const TCommandLine& line, const TPathProbe& probe) {
  const std::vector<TOperandWord> words = OperandWords(command.Usage);
  const std::vector<std::string>& operands = line.Operands;
  const std::vector<std::size_t> given = GivenOrder(words, operands.size());
  if (given.empty()) return {};
  const std::size_t spread = *RepeatedWord(words);
  TStates states(operands, probe);
  std::size_t misfit = 0;
  while (misfit < operands.size() &&
         FitOf(words[given[misfit]].Kind, states[misfit], operands[misfit]) != TFit::Misfits)
    ++misfit;
  if (misfit == operands.size()) return {};
  const std::vector<std::size_t> best = ClosestFitting(words, operands, states, spread);
  if (best.empty()) return {};
  return {"the operands are out of order: " + operands[misfit] + " is " + StateName(states[misfit]) + ", where " +
              words[given[misfit]].Name + " goes",
          {"hint: in the order of the usage line: " + Suggestion(command, line, words, best, kNoSpread, "")}};
}

std::string FolderMaskText(const std::string& mask) {
  // The folder with the platform's own separator, which also ends a mask's
  // folder on Windows, where '/' does not.
  std::string folder = mask;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == kOsDirectorySeparator)) folder.pop_back();
  return mask + ": is a folder; give a mask such as '" + PathInFolder(folder, "*.clu") + "'";
}

std::vector<std::string> FolderMaskProblems(const TCommand& command, const TCommandLine& line,
                                            const TPathProbe& probe) {
  std::vector<std::string> masks;
  const std::vector<TOperandWord> words = OperandWords(command.Usage);
  const std::vector<std::size_t> assigned = GivenOrder(words, line.Operands.size());
  for (std::size_t i = 0; i < assigned.size(); ++i)
    if (words[assigned[i]].Kind == TOperandKind::Mask) masks.push_back(line.Operands[i]);
  for (const TOption& option : command.Options)
    if (option.Value == "MASK")
      for (const auto& [given, value] : line.Values)
        if (IsOption(option, given)) masks.push_back(value);
  std::vector<std::string> problems;
  for (const std::string& mask : masks)
    if (probe(mask) == TPathState::Folder) problems.push_back(FolderMaskText(mask));
  return problems;
}

bool NoteFolderMask(const std::string& mask) {
  if (ProbePath(mask) != TPathState::Folder) return false;
  ReportProblem(FolderMaskText(mask));
  return true;
}

TOrderAdvice SwappedIndexAdvice(const TCommand& command, const TCommandLine& line,
                                const std::function<bool(const std::string&)>& readsAsIndex, const TPathProbe& probe) {
  const std::vector<TOperandWord> words = OperandWords(command.Usage);
  std::vector<std::size_t> assigned = GivenOrder(words, line.Operands.size());
  const auto indexWord =
      std::find_if(words.begin(), words.end(), [](const TOperandWord& w) { return w.Name == "INDEX"; });
  const auto maskWord =
      std::find_if(words.begin(), words.end(), [](const TOperandWord& w) { return w.Kind == TOperandKind::Mask; });
  if (assigned.empty() || indexWord == words.end() || maskWord == words.end()) return {};
  const std::size_t indexPlace = static_cast<std::size_t>(indexWord - words.begin());
  const std::size_t maskPlace = static_cast<std::size_t>(maskWord - words.begin());
  const std::size_t given =
      static_cast<std::size_t>(std::find(assigned.begin(), assigned.end(), indexPlace) - assigned.begin());
  const std::string& asIndex = line.Operands[given];
  const bool looksLikeMask = HasWildcard(asIndex) || (probe(asIndex) == TPathState::File && !readsAsIndex(asIndex));
  if (!looksLikeMask) return {};
  for (std::size_t i = 0; i < assigned.size(); ++i) {
    const std::string& operand = line.Operands[i];
    if (assigned[i] != maskPlace || probe(operand) != TPathState::File || !readsAsIndex(operand)) continue;
    assigned[given] = maskPlace;
    assigned[i] = indexPlace;
    return {"the operands are out of order: " + operand + " is an index, where " + maskWord->Name + " goes",
            {"hint: in the order of the usage line: " + Suggestion(command, line, words, assigned, kNoSpread, "")}};
  }
  return {};
}

void SetRunningCommand(std::string_view name, const TCommandLine& line) {
  gRunningCommand = std::string(name);
  gRunningLine = line;
}

void EndIfIndexSwapped() {
  const TCommand* command = FindCommand(gRunningCommand);
  if (command == nullptr) return;
  const TOrderAdvice advice = SwappedIndexAdvice(*command, gRunningLine, FileReadsAsResourceIndex);
  if (advice.Error.empty()) return;
  UsageError(advice.Error, UsageLine(*command), advice.Hints);
  EndRun(kStatusUsage);
}

std::string TwinCommand(bool speech) {
  constexpr std::string_view kSpeech = "speech-";
  const std::string_view running = gRunningCommand;
  const bool isSpeech = running.starts_with(kSpeech);
  if (!running.empty() && isSpeech != speech) {
    const std::string twin =
        speech ? std::string(kSpeech) + std::string(running) : std::string(running.substr(kSpeech.size()));
    if (FindCommand(twin) != nullptr) return twin;
  }
  return speech ? "speech-list" : "list";
}

bool AcceptsLine(const TCommand& command, const TCommandLine& line) {
  for (const std::string& given : line.Options) {
    bool taken = false;
    for (const TOption& option : command.Options) taken = taken || IsOption(option, given);
    if (!taken) {
      UsageError("unknown option " + given, UsageLine(command));
      return false;
    }
  }
  for (const TOption& option : command.Options) {
    if (!IsOption(option, line.MissingValue)) continue;
    UsageError(line.MissingValue + " takes a value: " + line.MissingValue + " " + std::string(option.Value),
               UsageLine(command));
    return false;
  }
  const std::size_t count = line.Operands.size();
  if (count < command.MinOperands || count > command.MaxOperands) {
    UsageError(command.OperandsError, UsageLine(command), CountHints(command, line));
    return false;
  }
  if (const TOrderAdvice advice = OrderAdvice(command, line); !advice.Error.empty()) {
    UsageError(advice.Error, UsageLine(command), advice.Hints);
    return false;
  }
  return true;
}

/*
 * Turns --tsv and --json into one form, Text when neither is given; when both are, the error is
 * reported and form stays as it was.
 */
#include "listing_form.h"

#include "command_table.h"
#include "console.h"

bool ChooseListingForm(const TCommandLine& line, std::string_view command, TListingForm& form) {
  const bool tabSeparated = HasOption(line, "--tsv");
  const bool json = HasOption(line, "--json");
  if (tabSeparated && json) {
    UsageError("--tsv and --json cannot be given together", UsageLine(*FindCommand(command)));
    return false;
  }
  form = json ? TListingForm::Json : tabSeparated ? TListingForm::TabSeparated : TListingForm::Text;
  return true;
}

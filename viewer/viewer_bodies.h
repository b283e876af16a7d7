// The viewer's answers that read the archive's files (a cluster's entries
// are entry_pages.h's): a resource's bytes as Varnock writes them, a speech
// cluster's slots as speech-list gives them, and a slot's sample decoded as
// Tollwen decodes it. Each reads the file it needs at positions, through the
// handle the archive holds since the start; a file that could not be opened
// then, cannot be read now, or is malformed where the request needs it,
// gives an error answer (kStatusArchiveFault), never more.
// Safe from any number of threads at once over one archive.
#pragma once

#include "answer.h"
#include "viewer_archive.h"

#include <cstddef>
#include <optional>
#include <string_view>

TAnswer ResourceAnswer(const TViewerArchive& archive, std::size_t cluster, std::size_t section, std::size_t entry,
                       const std::optional<std::string_view>& range);
TAnswer SlotsAnswer(const TViewerArchive& archive, std::size_t speech);
TAnswer SlotWaveAnswer(const TViewerArchive& archive, std::size_t speech, std::size_t slot,
                       const std::optional<std::string_view>& range);

// The scan: the table lines of every settings file among a directory's
// entries.
#ifndef KALVERO_APP_SCAN_H
#define KALVERO_APP_SCAN_H

#include "platform/platform.h"
#include "selection/selection.h"
#include "table/table_writer.h"

namespace app {

// Writes, in the order of `entries`, the lines of every settings file among
// them: the first block's line, then the second's, each unless `selection`
// (loaded for the same entries) switches it off. On a share the heads
// of the entries are read ahead by a small pool of threads; the lines are
// the same, in the same order. An entry that cannot be read is left out and
// the scan goes on. Returns the index of the first entry that was there
// but could not be read (the table lacks it), or kAllRead. Stops early
// once a write to the table has failed.
constexpr std::size_t kAllRead = static_cast<std::size_t>(-1);
std::size_t write_table_lines(const platform::Listing& entries, const selection::Selection& selection,
                              table::TableWriter& table);

}  // namespace app

#endif  // KALVERO_APP_SCAN_H

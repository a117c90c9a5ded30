#include "app/run.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/messages.h"
#include "app/scan.h"
#include "encoding/code_pages.h"
#include "platform/platform.h"
#include "selection/selection.h"
#include "settings/table_line.h"
#include "table/grouped_section.h"
#include "table/table_file.h"

namespace app {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

int print_help() {
  bool printed = true;
  for (std::string_view line : kHelpLines) printed = platform::write_console(line) && printed;
  return printed ? kSuccess : kFailure;
}

// The table and the new tables of runs are never units, whatever they
// hold: never opened, never looked for. Gives the new tables that killed
// runs left, to be removed once the table is opened.
std::vector<const platform::DirectoryEntry*> pass_over_own_files(platform::Listing& entries) {
  std::vector<const platform::DirectoryEntry*> leftovers;
  std::size_t i = 0;
  for (auto entry = entries.begin(); entry != entries.end(); ++entry, ++i) {
    table::OwnFile own = table::own_file(entry->name(), kTableFileName, kNewTableFilePrefix);
    if (own == table::OwnFile::kNone) continue;
    entries.pass_over(i);
    if (own == table::OwnFile::kNewTable) leftovers.push_back(&*entry);
  }
  return leftovers;
}

// The one line on standard error that says why the run failed: `why`, and
// whether the table is as it was.
void explain(std::string_view why, bool table_kept) {
  platform::write_console_error(
      std::string(text::kWhyPrefix.view()) + std::string(why) +
      std::string(table_kept ? text::kWhyTableKept.view() : text::kWhyTablePartial.view()));
}

void explain_table_failure(const table::TableFile& table) {
  std::string_view why = text::kWhyTableIoError.view();
  switch (table.failure()) {
    case platform::Failure::kNoSpace:
      why = text::kWhyNoSpace.view();
      break;
    case platform::Failure::kReadOnly:
      why = text::kWhyReadOnly.view();
      break;
    case platform::Failure::kDenied:
      why = text::kWhyDenied.view();
      break;
    case platform::Failure::kHeld:
      why = text::kWhyHeld.view();
      break;
    case platform::Failure::kNotAFile:
      why = text::kWhyNotAFile.view();
      break;
    case platform::Failure::kNone:
    case platform::Failure::kOther:
      break;
  }
  explain(why, table.last_table_kept());
}

// The stages of a run after the argument rule. The directory is listed
// first, before the new table exists, so that the selection text can be
// passed through the index of its names while it is still what the file
// held: a Sorvane.cfg that is a link to Kalvero.txt is read before the table
// is written. The table file yields no line, listed or not.
int make_table() {
  platform::keep_memory_compact();
  platform::say_when_stopped(text::kWhyStopped.view());
  platform::Listing entries;
  // A listing that fails, at its start or part-way, leaves the entries
  // listed before the error; the table is made of them and the run fails.
  bool listed = platform::list_current_directory(entries) == platform::ListingResult::kListed;
  std::vector<const platform::DirectoryEntry*> leftovers = pass_over_own_files(entries);

  // A failed console write does not stop the run, but the run does not
  // report success either.
  bool console_ok = true;
  // Directories, "." and ".." among them, are never examined, so never
  // looked for: they have no spelling.
  selection::Selection selection;
  auto spelling_of = [&entries](std::size_t i, std::size_t k) {
    const platform::DirectoryEntry& entry = entries[i];
    return entry.kind() == platform::EntryKind::kNotAFile ? std::string_view() : entry.spelling(k);
  };
  switch (selection.load(selection::kSelectionFileName, entries.size(),
                         platform::DirectoryEntry::kMostSpellings, spelling_of)) {
    case selection::Load::kLoaded:
      break;
    case selection::Load::kAbsent:
      // Without a selection file every block stays switched on.
      console_ok = platform::write_console(kSelectionNotFound);
      break;
    case selection::Load::kUnreadable:
      // A table without the shop's switches would bring back the lines it
      // left out: the last good table stays as it is.
      platform::write_console(kSelectionReadError);
      explain(text::kWhySelection.view(), true);
      return kFailure;
  }

  // Until the table is whole, the last table stays as it was: every
  // failure below leaves it, and an interruption too.
  table::TableFile table;
  if (!table.open(kTableFileName, kNewTableFilePrefix, leftovers)) {
    platform::write_console(kCannotOpenTable);
    explain_table_failure(table);
    return kFailure;
  }
  table.writer().write(settings::kTableHeader);
  std::size_t unread = write_table_lines(entries, selection, table.writer());
  switch (table::append_grouped_section(table.writer())) {
    case table::AppendResult::kAppended:
      break;
    case table::AppendResult::kReadFailed:
      platform::write_console(kCannotOpenTable);
      explain_table_failure(table);
      return kFailure;
    case table::AppendResult::kWriteFailed:
      platform::write_console(kTableWriteError);
      explain_table_failure(table);
      return kFailure;
  }

  // What could not be read: a complete last table is worth more than a
  // new one without it, so the last one stays where there is one. Where
  // there is none, the table of everything else is written, and says so.
  bool read_all = listed && unread == kAllRead;
  bool keep_last = !read_all && table.can_keep_last_table();
  if (keep_last) {
    table.drop();
  } else {
    switch (table.close()) {
      case table::TableFile::Closed::kPlaced:
        break;
      case table::TableFile::Closed::kCannotOpen:
        platform::write_console(kCannotOpenTable);
        explain_table_failure(table);
        return kFailure;
      case table::TableFile::Closed::kWriteFailed:
        platform::write_console(kTableWriteError);
        explain_table_failure(table);
        return kFailure;
    }
  }
  if (!read_all) {
    if (!listed) platform::write_console(kDirectoryReadError);
    if (unread != kAllRead) platform::write_console(keep_last ? kFileReadErrorTableKept : kFileReadError);
    std::string why = !listed ? std::string(text::kWhyDirectory.view())
                              : std::string(text::kWhyFileBefore.view()) +
                                    encoding::cp866_shown(entries[unread].name()) +
                                    std::string(text::kWhyFileAfter.view());
    platform::write_console_error(std::string(text::kWhyPrefix.view()) + why +
                                  std::string(keep_last ? text::kWhyTableKept.view()
                                              : !listed ? text::kWhyTablePartial.view()
                                                        : text::kWhyTableWithout.view()));
    return kFailure;
  }
  console_ok = platform::write_console(kCompleted) && console_ok;
  return console_ok ? kSuccess : kFailure;
}

}  // namespace

int run(int argument_count) {
  if (argument_count > 0) return print_help();
  try {
    return make_table();
  } catch (const std::bad_alloc&) {
    // A listing too large for the address space: said plainly, never an
    // abort; no completion message, so no table passes for complete.
  } catch (const std::length_error&) {
    // A container asked for more than any address space holds.
  }
  platform::write_console(kOutOfMemory);
  platform::write_console_error(text::kWhyOutOfMemory.view());
  return kFailure;
}

}  // namespace app

// The program's run: help text, or the table of every settings file in the
// current directory.
#ifndef KALVERO_APP_RUN_H
#define KALVERO_APP_RUN_H

namespace app {

constexpr char kTableFileName[] = "Kalvero.txt";
// The new table, written beside the last one until it is whole, is named
// this, a dash and six letters or digits of its run's own. A name no shop
// gives a file; a run killed outright leaves its one behind, and the next
// run removes it.
constexpr char kNewTableFilePrefix[] = "Kalvero.txt.kalvero-new";

// Runs the program as started with `argument_count` arguments after its name.
// Returns the exit status: 0 after the help text or a completed run, 1 when
// the table file could not be written completely, the directory could not
// be listed to its end, memory ran out or a console write failed.
int run(int argument_count);

}  // namespace app

#endif  // KALVERO_APP_RUN_H

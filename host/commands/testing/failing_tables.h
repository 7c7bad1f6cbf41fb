// The commands the two failing-reads tables run (failing_scans_test.cpp: what the screens sum
// or list; failing_reads_test.cpp: what moves or deletes), by the dispatcher's names, for the
// test that every command of the dispatcher's table is in one or named with a reason.
#pragma once

#include <set>
#include <string>

namespace nimbra::host::testing_faults {

std::set<std::string> failing_scans_commands();
// The removing commands, and the readings their screens offer a plan from.
std::set<std::string> failing_reads_commands();

}  // namespace nimbra::host::testing_faults

// The interpreter a script names on its first line ("#!/bin/sh -e" names /bin/sh), as the
// system reads it to start the script: a program held to a rule on what it may start
// needs its interpreter granted too.
//
//   script_interpreter("#!/usr/bin/perl -w\n...")   // "/usr/bin/perl"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// As much of a program's start as the system reads for its first line.
inline constexpr std::size_t kScriptHeadBytes = 256;

// The path after "#!" (blanks before it skipped; it ends at a blank, a line end or a NUL);
// nothing when `head` is no script or names no absolute path.
std::optional<std::string> script_interpreter(std::string_view head);

}  // namespace nimbra

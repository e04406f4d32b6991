// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names as a shell user can read them and paste them back: any bytes but '/' and NUL may
// be in a name, a line end or an escape sequence included.

#include <string>
#include <string_view>

namespace korvane::cli {

// As coreutils' "shell-escape" quoting: a name of plain characters stays as it is; any other
// is put in single quotes, with each control character or byte that is not UTF-8 written as
// $'\n' or $'\377' between the quoted pieces ('two'$'\n''lines.txt').
std::string shellQuoted(std::string_view name);

}  // namespace korvane::cli

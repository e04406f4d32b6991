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
// In ASCII output (TextEncoding.h) every byte above 0x7F is written so too.
std::string shellQuoted(std::string_view name);

// The length of the printable character whose UTF-8 sequence starts at text[i] (above ASCII),
// 0 when there is none there or the output is ASCII: a C1 control, ill-formed UTF-8.
std::size_t printableUtf8Length(std::string_view text, std::size_t i);

}  // namespace korvane::cli

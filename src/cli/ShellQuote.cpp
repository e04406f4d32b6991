// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ShellQuote.h"

#include <cstdio>
#include <cstring>

#include "cli/TextEncoding.h"

namespace korvane::cli {
namespace {

// The characters a shell takes literally; anything else, space and quotes included, makes the name
// quoted.
bool plainAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_./,:+@%^-=", c) != nullptr;
}

// The length of a well-formed UTF-8 sequence of a printable character at text[i], 0 for none.
std::size_t printableSequence(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Printable ASCII counts as one character even when the output is ASCII.
    if (c >= 0x20 && c < 0x7F) return 1;
    if (!outputIsUtf8()) return 0;
    // Lead bytes C0, C1 and F5 to FF give 0, which rules out overlong two-byte forms and values
    // above the four-byte range.
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    char32_t code = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        code = (code << 6) | (t & 0x3F);
    }
    // Only three- and four-byte forms need this test, since the two-byte lead byte already starts
    // at C2.
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    const bool invalid = overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
    // C1 controls (U+0080 to U+009F) move a terminal as much as C0 ones.
    if (invalid || code <= 0x9F) return 0;
    return n;
}

std::string escaped(unsigned char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        case 0x1B:
            return "\\E";
        default: {
            char octal[8];
            // Any other byte becomes three octal digits: 0xFF gives "\377", 0x07 gives "\007".
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            return octal;
        }
    }
}

}  // namespace

std::size_t printableUtf8Length(std::string_view text, std::size_t i) {
    // An ASCII byte gives 0 here even when it is printable.
    return static_cast<unsigned char>(text[i]) >= 0x80 ? printableSequence(text, i) : 0;
}

std::string shellQuoted(std::string_view name) {
    bool plain = !name.empty();
    // The first pass only decides whether quoting is needed: every byte must be a plain ASCII
    // character or part of a printable UTF-8 sequence.
    for (std::size_t i = 0; i < name.size() && plain;) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (plainAscii(c)) {
            ++i;
        } else if (const std::size_t n = c >= 0x80 ? printableSequence(name, i) : 0) {
            i += n;
        } else {
            plain = false;
        }
    }
    if (plain) return std::string(name);

    std::string out;
    bool open = false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = printableSequence(name, i);
        // A single quote cannot appear inside single quotes, so the open quote is closed first:
        // "it's" becomes 'it'\''s'.
        if (n == 0 || name[i] == '\'') {
            if (open) out += '\'';
            open = false;
            out += name[i] == '\'' ? std::string("\\'")
                                   : "$'" + escaped(static_cast<unsigned char>(name[i])) + "'";
            ++i;
            continue;
        }
        if (!open) out += '\'';
        open = true;
        out.append(name.substr(i, n));
        i += n;
    }
    if (open) out += '\'';
    // Only the empty name leaves out empty, and it becomes '' so that it is still one word.
    return out.empty() ? "''" : out;
}

}  // namespace korvane::cli

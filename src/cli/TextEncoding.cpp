// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TextEncoding.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "cli/ShellQuote.h"

namespace korvane::cli {
namespace {

// Starts as UTF-8 until detectOutputEncoding runs. Relaxed ordering suffices since no other data
// is published through this flag.
std::atomic<bool> gUtf8{true};

}  // namespace

void detectOutputEncoding() {
    // Only the character set is taken from the locale: numbers keep their decimal point.
    const char* locale = ::setlocale(LC_CTYPE, "");
    const char* codeset = locale ? ::nl_langinfo(CODESET) : nullptr;
    // Only these two exact spellings count as UTF-8; any other codeset name means ASCII.
    gUtf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool outputIsUtf8() { return gUtf8.load(std::memory_order_relaxed); }

void setOutputIsUtf8(bool utf8) { gUtf8 = utf8; }

std::string_view ellipsis() { return outputIsUtf8() ? "\xE2\x80\xA6" : "..."; }

std::string visibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += text[i++];
            continue;
        }
        // A high byte is copied with its whole sequence only when printableUtf8Length accepts it.
        // Otherwise it reaches the switch, and a lone 0xFF becomes "\xFF". DEL (0x7F) also ends up
        // in the default case.
        if (const std::size_t n = c >= 0x80 ? printableUtf8Length(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0x1B:
                out += "\\e";
                break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
        ++i;
    }
    return out;
}

}  // namespace korvane::cli

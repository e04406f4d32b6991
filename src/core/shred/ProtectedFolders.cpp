// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/ProtectedFolders.h"

#include <array>
#include <cstdint>
#include <utility>

#include "platform/FileOperations.h"

namespace korvane {
namespace {

// Unicode code points of Mac OS Roman bytes 0x80 to 0xFF (0xDB is the euro sign, as since
// Mac OS 8.5; 0xF0 the Apple logo in the private use area).
constexpr std::array<std::uint16_t, 128> kMacRomanHigh{
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Code points that older versions of the table gave these bytes; converters in use still do.
constexpr std::pair<char32_t, int> kMacRomanAliases[] = {
    {0x0394, 0xC6},  // Greek capital delta, before the increment sign
    {0x2126, 0xBD},  // ohm sign, beside Greek capital omega
    {0x00A4, 0xDB},  // currency sign, before the euro
    {0x03BC, 0xB5},  // Greek small mu, beside the micro sign
};

int macRomanByte(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (const auto& [alias, byte] : kMacRomanAliases)
        if (alias == cp) return byte;
    for (std::size_t i = 0; i < kMacRomanHigh.size(); ++i)
        if (kMacRomanHigh[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

// Decodes one UTF-8 sequence at s[i]; an invalid one yields nullopt-like -1 and advances one byte.
long decodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return -1;
    }
    long cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

}  // namespace

std::string toMacRomanLossy(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < 255;) {
        const long cp = decodeUtf8(utf8, i);
        if (cp < 0) continue;
        const int b = macRomanByte(static_cast<char32_t>(cp));
        if (b >= 0) out.push_back(static_cast<char>(b));
    }
    return out;
}

bool isProtectedFolderName(std::string_view component) {
    std::string folded;
    for (char c : toMacRomanLossy(component)) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x20 || b == 0xAA) continue;
        folded.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : c);
    }
    return folded == "KESTRAVEN";
}

int protectedFolderInPath(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start && isProtectedFolderName(path.substr(start, end - start))) return 1;
        start = end + 1;
    }
    return 0;
}

int protectedFolderBelowPath(const std::string& path) {
    for (const std::string& sub : subpathsAtPath(path))
        if (protectedFolderInPath(sub)) return 1;
    return 0;
}

}  // namespace korvane

// SPDX-License-Identifier: GPL-3.0-or-later
// korvane settings [KEY [VALUE]] | --reset: the twelve settings of the preferences panel, in the
// settings file the windows use. A change is written at once (the windows write theirs when
// they quit).

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/SettingsFile.h"
#include "cli/SettingsText.h"
#include "cli/TerminalOutput.h"

namespace korvane::cli {
namespace {

// Writes the text to standard output exactly as given, with no line end added.
void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

// Pads with spaces up to the width but never cuts: a text longer than the width is kept whole and
// pushes the later columns right.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// Builds one row of the listing: the name padded to 18 columns, the value to 5, then the
// description and the list meaning after a colon, for example "NumberOfWrites    4    Number of
// overwrite passes per chunk: 3 passes  (changed)".
std::string summaryLine(SettingKey key, std::int64_t value) {
    const SettingEntry& entry = settingEntry(key);
    std::string line =
        padded(entry.name, 18) + padded(valueText(key, value), 5) + std::string(settingDescription(key));
    if (const std::string meaning = valueMeaning(key, value); !meaning.empty()) line += ": " + meaning;
    // "(changed)" compares with the factory default, not with what the file held before.
    if (value != entry.factoryDefault) line += "  (changed)";
    return line + "\n";
}

void printAll(const SettingsValues& values) {
    for (const auto& entry : kSettingTable) print(summaryLine(entry.key, values.get(entry.key)));
}

void printOne(SettingKey key, std::int64_t value) {
    const SettingEntry& entry = settingEntry(key);
    std::string text = std::string(entry.name) + " = " + valueText(key, value);
    if (const std::string meaning = valueMeaning(key, value); !meaning.empty()) text += " (" + meaning + ")";
    text += "\n" + std::string(settingDescription(key)) + ".\n";
    const auto positions = listPositions(key);
    if (positions.empty()) {
        text += "Values: yes or no.";
    } else {
        text += "Values: a position of this list:\n";
        for (const auto& p : positions) {
            // The current value is marked with "*"; a stored value that is no position marks
            // nothing.
            text += (p.index == value ? "  * " : "    ") + padded(std::to_string(p.index), 4) +
                    std::string(p.meaning) + "\n";
        }
        // Drops the last list line's "\n" so that both branches end without one and the line below
        // adds exactly one.
        text.pop_back();
    }
    text += "\nFactory default: " + valueText(key, entry.factoryDefault) + "\n";
    print(text);
}

}  // namespace

int runSettings(const CommandLine& line) {
    SettingsFile settings;
    Preferences& preferences = settings.preferences();

    // A reset runs no listing and falls through to the save below like a single change.
    if (line.reset) {
        preferences.revertToDefault();
    } else if (line.operands.empty()) {
        // Listing only reads, so it returns without saving.
        printAll(*preferences.preferences());
        return kExitDone;
    } else {
        const auto key = settingKeyForName(line.operands[0]);
        if (!key) {
            return usageError(
                "'" + line.operands[0] + "' is not a setting (korvane settings lists the twelve)",
                Command::Settings);
        }
        // A key with no value shows it and writes nothing.
        if (line.operands.size() == 1) {
            printOne(*key, preferences.value(*key));
            return kExitDone;
        }
        const auto value = parseSettingValue(*key, line.operands[1]);
        if (!value) return usageError(value.error().message, Command::Settings);
        // The value is staged and then committed, because save writes the committed settings:
        // without the commit the file would keep the old value.
        preferences.setDisplayedValue(*key, value.value());
        preferences.commitDisplayedValues();
    }

    // Any failed save, including the case with no home folder, reports on standard error and
    // prints nothing on standard output.
    if (const Status saved = settings.save(); !saved) {
        TerminalOutput(STDERR_FILENO)
            .line("korvane: the settings were not changed: " + saved.error().message);
        return kExitNotDone;
    }
    if (line.reset) {
        print("Every setting is back at its factory default.\n");
    } else {
        // The dereference holds: this same operand was looked up at the start and an unknown name
        // returned early.
        const SettingKey key = *settingKeyForName(line.operands[0]);
        // Shows the value read back from the preferences after the save.
        printOne(key, preferences.value(key));
    }
    return kExitDone;
}

}  // namespace korvane::cli

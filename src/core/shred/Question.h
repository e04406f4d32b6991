// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine asks or tells the person at a front end: the kind of question, the item or
// volume it is about, and the facts that shape it. The words are the front end's: the windows
// and the command line each turn a question into their own texts and buttons, and hand back
// one of three answers.

#include <optional>
#include <string>
#include <utility>

namespace korvane {

enum class Answer { No, Yes, YesToAll };

// Which of the protected-folder rules refused an item.
enum class ProtectedRule {
    IsProtected,        // the item itself is a protected folder
    InProtected,        // it lies inside one
    ContainsProtected,  // one lies somewhere below it
};

struct Question {
    enum class Kind {
        // Questions. The first answer listed is the default, which a question takes when
        // nobody can answer it.
        ConfirmItem,        // destroy this item? No, Yes, or Yes to all (the rest of the run)
        ConfirmFreeSpace,   // fill and free this volume's free space? No or Yes
        ConfirmCancelFill,  // stop the fill under way? No or Yes
        RemovalFailed,      // an item could not be removed: go on (Yes) or stop (No)?
        // Notices: they only tell; their answer (Yes) means nothing.
        ProtectedFolder,      // the item was refused by a protected-folder rule; the run stops
        NameShreddingFailed,  // the names could not be shredded; the item was put back
        FillInProgress,       // another fill holds the engine or the volume; the run stops
        NoAccessForFill,      // the volume's fill folder could not be made or used
    };
    Question() = default;
    explicit Question(Kind k, std::string about = {}) : kind(k), subject(std::move(about)) {}

    Kind kind = Kind::ConfirmItem;
    // The item's path (ConfirmItem, ProtectedFolder, RemovalFailed), or the volume's display
    // title (the free-space kinds). Empty for NameShreddingFailed.
    std::string subject;
    // ConfirmItem: where the item lies. A solid-state disk and a copy-on-write file system both
    // keep old blocks out of an overwrite's reach.
    bool solidState = false;
    std::optional<std::string> copyOnWrite;  // the file system's name ("btrfs")
    // ProtectedFolder: the rule that refused it.
    ProtectedRule rule = ProtectedRule::IsProtected;
    // RemovalFailed: the system's reason.
    std::string reason;
};

// The answer a question takes when nobody answers it (the front end is going away): "No" for
// every question but RemovalFailed, whose default is to go on with the rest of the item.
Answer defaultAnswer(Question::Kind kind);
// Whether the question offers "Yes to all".
inline bool offersYesToAll(Question::Kind kind) { return kind == Question::Kind::ConfirmItem; }
// Whether it only tells.
bool isNotice(Question::Kind kind);

}  // namespace korvane

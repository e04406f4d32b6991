// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunJson.h"

#include "cli/JsonText.h"

namespace korvane::cli {

// The errno member goes in through raw(), as jsonErrnoName gives it, while code carries the same
// number as a plain integer.
std::string problemJson(const ShredProblem& p) {
    return JsonObject()
        .text("path", p.path)
        .text("what", p.what)
        .raw("errno", jsonErrnoName(p.code))
        .number("code", std::int64_t{p.code})
        .text("reason", p.reason)
        .str();
}

// The mount point goes out under the member name "volume".
std::string noticeJson(const RunNotice& n) {
    return JsonObject().text("kind", n.kind).text("volume", n.mountPoint).text("text", n.text).str();
}

namespace {

std::string noticesJson(const std::vector<RunNotice>& notices) {
    std::vector<std::string> items;
    for (const RunNotice& n : notices) items.push_back(noticeJson(n));
    return jsonArray(items);
}

}  // namespace

// "path" holds what the user named and "entry" what the engine was given. Problems and notices are
// each built object by object and inserted as ready arrays.
std::string entryJson(const EntryJson& e) {
    std::vector<std::string> problems;
    for (const ShredProblem& p : e.problems) problems.push_back(problemJson(p));
    return JsonObject()
        .text("type", "entry")
        .text("path", e.given)
        .text("entry", e.entry)
        .boolean("volume", e.volume)
        .text("result", e.result)
        .number("bytes", e.bytes)
        .number("bytesOverwritten", e.bytesOverwritten)
        .raw("problems", jsonArray(problems))
        .raw("notices", noticesJson(e.notices))
        .str();
}

// notDestroyed is derived, not stored: 5 entries with 3 destroyed give 2.
std::string totalsJson(const TotalsJson& t) {
    return JsonObject()
        .text("type", "totals")
        .number("entries", static_cast<std::int64_t>(t.entries))
        .number("destroyed", static_cast<std::int64_t>(t.destroyed))
        .number("notDestroyed", static_cast<std::int64_t>(t.entries - t.destroyed))
        .number("bytes", t.bytes)
        .number("bytesOverwritten", t.bytesOverwritten)
        .decimal("seconds", t.seconds)
        .boolean("interrupted", t.interrupted)
        .boolean("complete", t.complete)
        .raw("notices", noticesJson(t.notices))
        .str();
}

// A shorter record than totalsJson: it has no bytes and no notices, but it adds the exit status
// the process ends with.
std::string endJson(const TotalsJson& t, int exitStatus) {
    return JsonObject()
        .text("type", "end")
        .number("entries", static_cast<std::int64_t>(t.entries))
        .number("destroyed", static_cast<std::int64_t>(t.destroyed))
        .boolean("complete", t.complete)
        .boolean("interrupted", t.interrupted)
        .decimal("seconds", t.seconds)
        .number("exitStatus", std::int64_t{exitStatus})
        .str();
}

// Destroyed passes bytes through, even when that is itself nullopt. Declined and NotReached give
// 0. Incomplete, NotShredded and any value outside the enum give nullopt.
std::optional<std::int64_t> bytesOverwrittenFor(std::optional<std::int64_t> bytes, EntryResult result) {
    switch (result) {
        case EntryResult::Destroyed:
            return bytes;
        case EntryResult::Declined:
        case EntryResult::NotReached:
            return 0;
        case EntryResult::Incomplete:
        case EntryResult::NotShredded:
            break;
    }
    return std::nullopt;
}

}  // namespace korvane::cli

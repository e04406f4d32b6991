// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/LibburnRecorder.h"

#include <fcntl.h>
#include <libburn/libburn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "disc/DriveAccess.h"
#include "platform/DefaultsStore.h"

namespace korvane {

using namespace burn;

namespace {

// The interval at which the drive scan and the drive status are polled.
constexpr std::chrono::milliseconds kPoll{100};

struct BurnMessage {
    int code = 0;
    int osErrno = 0;
    int severity = 0;
    std::string text;
};

int severityOf(const char* name) {
    int number = 0;
    // number starts at 0 and the return value is not checked.
    burn_text_to_sev(const_cast<char*>(name), &number, 0);
    return number;
}

// Every message libburn has queued since the last call, oldest first.
std::vector<BurnMessage> takeMessages() {
    // The severity name is appended to each text in parentheses, e.g. "… (SORRY)". Many callers
    // discard the answer only to empty the queue, so that a later call sees only the messages of
    // its own operation.
    std::vector<BurnMessage> out;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0;
    int osErrno = 0;
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) == 1)
        out.push_back({code, osErrno, severityOf(severity), std::string(text) + " (" + severity + ")"});
    return out;
}

// libburn's own words for what went wrong: its messages of severity SORRY and above.
std::string failureWords(const std::vector<BurnMessage>& messages) {
    // The messages are joined with "; ". The answer is empty when none reached SORRY, and callers
    // test that to tell success from failure.
    const int sorry = severityOf("SORRY");
    std::string words;
    for (const auto& m : messages) {
        if (m.severity < sorry) continue;
        if (!words.empty()) words += "; ";
        words += m.text;
    }
    return words;
}

DiscStatus statusOf(enum burn_disc_status s) {
    switch (s) {
        case BURN_DISC_BLANK:
            return DiscStatus::Blank;
        case BURN_DISC_EMPTY:
            return DiscStatus::Empty;
        case BURN_DISC_APPENDABLE:
            return DiscStatus::Appendable;
        case BURN_DISC_FULL:
            return DiscStatus::Full;
        case BURN_DISC_UNSUITABLE:
            return DiscStatus::Unsuitable;
        default:
            return DiscStatus::Unknown;
    }
}

// The profile is set only when libburn reports one. An empty drive keeps freeBytes at its default.
// If the write options cannot be made, the space is asked for with null options and no start byte.
// A zero or negative answer counts as no free space.
MediaFacts mediaOf(burn_drive* d) {
    MediaFacts facts;
    facts.status = statusOf(burn_disc_get_status(d));
    char name[80] = {};
    int profile = 0;
    if (burn_disc_get_profile(d, &profile, name) > 0) {
        facts.profile = profile;
        facts.profileName = name;
    }
    facts.erasable = burn_disc_erasable(d) == 1;
    if (facts.status != DiscStatus::Empty) {
        // Media written in place are measured from byte 0: their "free space" is all of them.
        burn_write_opts* opts = burn_write_opts_new(d);
        if (opts && trackPropertiesFor(facts.kind()).fromByteZero) burn_write_opts_set_start_byte(opts, 0);
        const off_t bytes = burn_disc_available_space(d, opts);
        if (opts) burn_write_opts_free(opts);
        facts.freeBytes = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    }
    return facts;
}

// The track's data source: the producer, read one block per call by libburn's writer thread.
// The source outlives a burn that had to be abandoned; it then answers failure instead of
// reaching a producer that is gone.
struct TrackSource {
    // The mutex lets writeTrack clear producer while libburn's thread may be inside readTrack.
    // size is what libburn is told; left counts down the bytes still to hand out.
    std::mutex mutex;
    PatternTrackProducer* producer;
    off_t size;
    off_t left;
};

int readTrack(burn_source* source, unsigned char* buffer, int size) {
    auto* s = static_cast<TrackSource*>(source->data);
    std::lock_guard lock(s->mutex);
    // -1 once the producer is cleared; 0 marks the end of the track. Otherwise the call gives
    // min(size, left): with left at 1000 and size 2048, it gives 1000 bytes, then 0.
    if (!s->producer) return -1;
    if (s->left <= 0 || size <= 0) return 0;
    const auto n = static_cast<std::uint32_t>(std::min<off_t>(size, s->left));
    s->producer->produceData(buffer, n);
    s->left -= n;
    return static_cast<int>(n);
}
off_t trackSize(burn_source* source) { return static_cast<TrackSource*>(source->data)->size; }
// Only the reported size changes; the bytes still to hand out (left) do not.
int setTrackSize(burn_source* source, off_t size) {
    static_cast<TrackSource*>(source->data)->size = size;
    return 1;
}
// Called when libburn frees the source; this is the only place a TrackSource is deleted.
void freeTrack(burn_source* source) { delete static_cast<TrackSource*>(source->data); }

}  // namespace

LibburnRecorder::LibburnRecorder(LibburnOptions options) : options_(options) {
    // When ready_ is false, every operation answers empty or fails, and the destructor does
    // nothing.
    ready_ = burn_initialize() == 1;
    if (!ready_) return;
    // Everything into the queue, nothing printed: the messages are ours to show.
    burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                             const_cast<char*>("korvane: "));
    // Only done when options_.allowWriteOnlyPseudoDrives is set.
    if (options_.allowWriteOnlyPseudoDrives) burn_allow_drive_role_4(1);
}

LibburnRecorder::~LibburnRecorder() {
    if (!ready_) return;
    // The drive is let go without an eject before libburn is shut down.
    release(Eject::No);
    burn_finish();
}

std::vector<DriveEntry> LibburnRecorder::scanDrives() {
    std::vector<DriveEntry> drives;
    // Answers an empty list while a drive is held, and also when the scan errs or is still
    // unanswered after scanLimit.
    if (!ready_ || held_) return drives;
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan must be repeated until it answers, or the library stays busy.
    const auto deadline = std::chrono::steady_clock::now() + options_.scanLimit;
    int r = 0;
    while ((r = burn_drive_scan(&infos, &count)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return drives;
        std::this_thread::sleep_for(kPoll);
    }
    if (r < 0) return drives;
    for (unsigned int i = 0; i < count; ++i) {
        DriveEntry entry;
        char adr[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&infos[i], adr) > 0) entry.address = adr;
        entry.vendor = infos[i].vendor;
        entry.product = infos[i].product;
        while (!entry.vendor.empty() && entry.vendor.back() == ' ') entry.vendor.pop_back();
        while (!entry.product.empty() && entry.product.back() == ' ') entry.product.pop_back();
        // A look at the medium without closing the tray; a drive that cannot be had stays listed.
        if (burn_drive_grab(infos[i].drive, 0) == 1) {
            entry.media = mediaOf(infos[i].drive);
            entry.mediaKnown = true;
            burn_drive_release(infos[i].drive, 0);
        }
        drives.push_back(std::move(entry));
    }
    burn_drive_info_free(infos);
    // Drains what the scan and the grabs queued, so the next operation sees only its own messages.
    takeMessages();
    return drives;
}

AccessResult LibburnRecorder::acquire(const std::string& address) {
    if (!ready_) return {AccessProblem::Other, "The disc-recording library libburn could not be started."};
    // An earlier hold is let go first, and the stale messages are drained.
    if (held_) release(Eject::No);
    takeMessages();

    std::string adr = address;
    // Real drives may be named by a filesystem path, which is converted to libburn's address.
    // Permission is checked beforehand so the user gets advice rather than libburn's bare error.
    // stdio: pseudo-drives skip both steps.
    const bool pseudo = address.rfind("stdio:", 0) == 0;
    if (!pseudo) {
        char converted[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_convert_fs_adr(const_cast<char*>(address.c_str()), converted) == 1) adr = converted;
        if (auto denied = driveAccessProblem(adr)) return {AccessProblem::Permission, *denied};
    }

    // The last argument 1 loads the disc. On success held_ owns the info array that release frees.
    const int r = burn_drive_scan_and_grab(&held_, adr.data(), 1);
    const auto messages = takeMessages();
    if (r == 1) {
        drive_ = held_[0].drive;
        return {};
    }
    if (held_) burn_drive_info_free(held_);
    held_ = nullptr;
    drive_ = nullptr;
    // The first message, in queue order, with EBUSY or EACCES/EPERM decides the answer. Only then
    // does the return code choose NotFound (0) or Other.
    for (const auto& m : messages) {
        if (m.osErrno == EBUSY) return {AccessProblem::Busy, m.text};
        if (m.osErrno == EACCES || m.osErrno == EPERM) {
            return {AccessProblem::Permission,
                    driveAccessProblem(adr).value_or("Permission denied on " + adr + ".")};
        }
    }
    std::string words = failureWords(messages);
    if (r == 0) {
        return {AccessProblem::NotFound,
                "No disc drive was found at " + address + (words.empty() ? "." : ": " + words)};
    }
    return {AccessProblem::Other,
            "The drive " + address + " could not be opened" + (words.empty() ? "." : ": " + words)};
}

MediaFacts LibburnRecorder::media() {
    if (!drive_) return {};
    // Re-assessed before each read, so a disc changed since the grab is seen.
    burn_drive_re_assess(drive_, 0);
    takeMessages();
    return mediaOf(drive_);
}

// Messages gather over the whole wait. Progress is sector/sectors, clamped, e.g. 500 of 2000 gives
// 0.25, and is only sent while sectors is above 0. A timeout cancels the job and answers
// ETIMEDOUT, which writeTrack checks. Success needs no message of SORRY or above, even though the
// loop stops early only on FAILURE while spawning. 1.0 is reported only on success.
Status LibburnRecorder::waitUntilIdle(std::chrono::seconds limit, const StepProgressFn& progress,
                                      const std::string& what) {
    const int failure = severityOf("FAILURE");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<BurnMessage> messages;
    for (;;) {
        burn_progress p{};
        const enum burn_drive_status state = burn_drive_get_status(drive_, &p);
        auto more = takeMessages();
        messages.insert(messages.end(), more.begin(), more.end());
        if (state == BURN_DRIVE_IDLE) break;
        if (progress && p.sectors > 0)
            progress(std::clamp(static_cast<double>(p.sector) / p.sectors, 0.0, 1.0));
        const bool failed = std::any_of(messages.begin(), messages.end(),
                                        [&](const BurnMessage& m) { return m.severity >= failure; });
        // A job that failed as it started may leave the drive "spawning" for ever.
        if (failed && state == BURN_DRIVE_SPAWNING) break;
        if (std::chrono::steady_clock::now() > deadline) {
            burn_drive_cancel(drive_);
            std::string words = failureWords(messages);
            return Error{ETIMEDOUT, what + " did not end within " + std::to_string(limit.count()) +
                                        " seconds" + (words.empty() ? "." : ": " + words)};
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (std::string words = failureWords(messages); !words.empty()) return Error{0, words};
    if (progress) progress(1.0);
    return {};
}

Status LibburnRecorder::erase(const StepProgressFn& progress) {
    if (!drive_) return Error{0, "No drive is held."};
    const MediaFacts facts = mediaOf(drive_);
    // An in-memory store sets OverwritePattern for this track alone, so the user's preferences are
    // not touched. The track spans the medium's free blocks, and the erase limit applies instead
    // of the burn limit.
    if (facts.kind() == MediaKind::Overwritable) {
        // These media have no blanking: a track of zeros over the whole of them stands for it.
        InMemoryDefaultsStore zeros;
        zeros.setObject("OverwritePattern", std::int64_t{3});
        Preferences prefs(zeros);
        ProcessRandom unused;
        const std::uint64_t blocks = facts.freeBlocks();
        auto track = PatternTrack::make(
            std::make_unique<PatternTrackProducer>(blocks, VerificationType::None, prefs, unused),
            facts.kind());
        if (!track || blocks == 0) return Error{0, "The disc offers no space to overwrite."};
        return writeTrack(*track, progress, options_.eraseLimit);
    }
    takeMessages();
    burn_disc_erase(drive_, 0);  // in full: the whole surface is rewritten
    Status erased = waitUntilIdle(options_.eraseLimit, progress, "The erase");
    // Re-assessed so media() afterwards sees the erased disc.
    burn_drive_re_assess(drive_, 0);
    takeMessages();
    return erased;
}

Status LibburnRecorder::burn(PatternTrack& track, const StepProgressFn& progress) {
    if (!drive_) return Error{0, "No drive is held."};
    // The burn limit applies here, not the erase limit.
    return writeTrack(track, progress, options_.burnLimit);
}

Status LibburnRecorder::writeTrack(PatternTrack& track, const StepProgressFn& progress,
                                   std::chrono::seconds limit) {
    const TrackProperties& props = track.properties();
    burn_write_opts* opts = burn_write_opts_new(drive_);
    if (!opts) return Error{0, failureWords(takeMessages())};
    if (props.fromByteZero) burn_write_opts_set_start_byte(opts, 0);
    // libburn accepts a track longer than the medium and fails half-way: check it here. The
    // space is counted in 2048-byte sectors; a raw CD block fills one sector as well.
    const off_t space = burn_disc_available_space(drive_, opts);
    // The space is in bytes, divided into 2048-byte sectors: 4,700,372,992 bytes gives 2,295,104
    // sectors. A track of 2,295,105 blocks is then refused with ENOSPC before anything is written.
    const std::uint64_t sectors =
        space > 0 ? static_cast<std::uint64_t>(space) / MediaFacts::kDataSectorBytes : 0;
    if (track.lengthBlocks() > sectors) {
        burn_write_opts_free(opts);
        return Error{ENOSPC, "The track of " + std::to_string(track.lengthBlocks()) +
                                 " blocks is longer than the disc's free space of " +
                                 std::to_string(sectors) + " blocks."};
    }

    // size and left both start at the track's byte length.
    auto* data = new TrackSource{{},
                                 &track.producer(),
                                 static_cast<off_t>(track.lengthBytes()),
                                 static_cast<off_t>(track.lengthBytes())};
    // libburn frees the source with free(): it must come from calloc.
    auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    if (!source) {
        delete data;
        burn_write_opts_free(opts);
        return Error{ENOMEM, "Out of memory for the track's data source."};
    }
    // This reference is ours; burn_source_free further down gives it back.
    source->refcount = 1;
    source->read = readTrack;
    source->get_size = trackSize;
    source->set_size = setTrackSize;
    source->free_data = freeTrack;
    source->data = data;

    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_track* t = burn_track_create();
    // Raw 2352-byte blocks are written as an audio track, and any other form as mode 1 data.
    burn_track_define_data(t, 0, 0, 1, props.form == BlockForm::Raw2352 ? BURN_AUDIO : BURN_MODE1);
    // The track takes a reference of its own; ours is given back last, so the source's data
    // outlives everything below.
    const bool sourced = burn_track_set_source(t, source) == BURN_SOURCE_OK;
    burn_session_add_track(session, t, BURN_POS_END);
    burn_disc_add_session(disc, session, BURN_POS_END);

    Status written;
    char reasons[BURN_REASONS_LEN] = {};
    if (!sourced) {
        written = Error{0, "libburn refused the track's data source."};
    } else if (props.writeMode == WriteMode::SessionAtOnce &&
               burn_write_opts_set_write_type(opts, BURN_WRITE_SAO, BURN_BLOCK_SAO) != 1) {
        written = Error{0, failureWords(takeMessages())};
    } else if (props.writeMode == WriteMode::RecorderChooses &&
               burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE) {
        written = Error{0, std::string("No way to write this disc: ") + reasons};
    } else {
        // The producer is prepared just before the write starts, and cleaned up after it whatever
        // its outcome.
        track.producer().prepareTrack();
        takeMessages();
        burn_disc_write(opts, disc);
        written = waitUntilIdle(limit, progress, "The burn");
        // An idle drive with no failure message can still have written short, so the drive's own
        // verdict is asked for too.
        if (written.ok() && burn_drive_wrote_well(drive_) != 1) {
            std::string words = failureWords(takeMessages());
            written = Error{EIO, words.empty() ? "The drive did not write the whole track." : words};
        }
        track.producer().cleanupTrackAfterBurn();
    }
    {
        // Whatever libburn still holds of the source must not reach the producer after this.
        std::lock_guard lock(data->mutex);
        data->producer = nullptr;
    }
    // After a timeout the options, disc, session, track and source are all left allocated.
    if (written.ok() || written.error().code != ETIMEDOUT) {
        burn_write_opts_free(opts);
        burn_track_free(t);
        burn_session_free(session);
        burn_disc_free(disc);
        burn_source_free(source);
    }
    // else libburn's writer may still use them: left to it rather than freed under its feet.
    burn_drive_re_assess(drive_, 0);
    takeMessages();
    return written;
}

void LibburnRecorder::release(Eject eject) {
    // Does nothing when no drive is held, so it may be called more than once.
    if (!held_) return;
    burn_drive_release(drive_, eject == Eject::Yes ? 1 : 0);
    burn_drive_info_free(held_);
    held_ = nullptr;
    drive_ = nullptr;
    takeMessages();
}

}  // namespace korvane

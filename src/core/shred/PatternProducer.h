// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes the random pattern bytes that a fork writer will write next, on a thread of its own,
// while the writer writes the current ones. The writer draws every fill from the sequence itself,
// in its plan's order (PatternBuffer takes the values at once and leaves the making), and orders
// the bytes here ahead of time; the thread only computes them. So the bytes on the disk are the
// ones the writer would have made itself, and the disk no longer waits for the generator. A ring
// of buffers, a round of a group's writes and the one being written, bounds the memory (16 MiB)
// whatever the size of the file.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "shred/PatternBuffer.h"

namespace korvane {

class PatternProducer {
public:
    PatternProducer();
    // Stops at once (a fill under way is finished, none is begun) and waits for the thread.
    ~PatternProducer();
    PatternProducer(const PatternProducer&) = delete;
    PatternProducer& operator=(const PatternProducer&) = delete;

    // Orders the first n bytes (at most kChunkSize) of a fill. Writer's thread only.
    void order(const PatternFill& fill, std::size_t n);
    // The bytes of the oldest order not yet taken, once made; they stay as they are until the
    // next call. Writer's thread only; there must be such an order.
    const unsigned char* take();

    static constexpr std::size_t kSlots = 129;

private:
    struct Order {
        PatternFill fill;
        std::size_t bytes = 0;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Order> orders_;   // ordered and not made yet, oldest first
    std::uint64_t ordered_ = 0;  // orders given
    std::uint64_t made_ = 0;     // orders made, each in slot (number % kSlots)
    std::uint64_t taken_ = 0;    // orders taken; the last one taken is still being written
    bool stopping_ = false;
    std::unique_ptr<unsigned char[]> slots_;
    std::thread thread_;
};

}  // namespace korvane

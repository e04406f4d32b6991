// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/PatternProducer.h"

namespace korvane {

PatternProducer::PatternProducer()
    : slots_(std::make_unique_for_overwrite<unsigned char[]>(kSlots * kChunkSize)),
      thread_([this] { work(); }) {}

PatternProducer::~PatternProducer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PatternProducer::order(const PatternFill& fill, std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        orders_.push_back(Order{fill, n});
        ++ordered_;
    }
    changed_.notify_all();
}

const unsigned char* PatternProducer::take() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = taken_;
    changed_.wait(lock, [&] { return made_ > ticket; });
    ++taken_;  // frees the slot of the order taken before this one
    lock.unlock();
    changed_.notify_all();
    return slots_.get() + (ticket % kSlots) * kChunkSize;
}

void PatternProducer::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A slot is free when its last order was taken and written: the writer still writes from
        // the slot of the order it took last.
        changed_.wait(lock, [&] { return stopping_ || (!orders_.empty() && made_ + 1 < taken_ + kSlots); });
        if (stopping_) return;
        const Order next = orders_.front();
        orders_.pop_front();
        unsigned char* slot = slots_.get() + (made_ % kSlots) * kChunkSize;
        lock.unlock();
        next.fill.make(slot, next.bytes);
        lock.lock();
        ++made_;
        changed_.notify_all();
    }
}

}  // namespace korvane

/*
 * Passes writes to the polling threads through a single slot guarded by m_, with a bounded stack
 * behind it. queue() fills an empty slot, replaces an unclaimed slot or a stacked entry that is
 * for the same register, and otherwise pushes onto the stack unless it already holds kMaxStack
 * entries. A thread claim()s the slot when the slot's device is one of its own, sends it and calls
 * finish(); tick() then moves the newest stacked entry into the empty slot. pending_ mirrors the
 * slot's device, so writePending can read it without the lock.
 */
#include "acquisition/modbuswrites.h"

#include <algorithm>

namespace kordan {

ModbusWrites::Queued ModbusWrites::queue(ModbusWriteEntry e) {
    std::lock_guard lock(m_);
    if (slot_.device == 0) {
        slot_ = std::move(e);
        claimed_ = false;
        pending_.store(slot_.device, std::memory_order_release);
        return Queued::Slot;
    }
    if (!claimed_ && sameRegister(slot_, e)) {
        slot_ = std::move(e);
        return Queued::Replaced;
    }
    // A stacked entry for the same register is dropped and the new one goes on top, so tick()
    // hands it out next.
    const auto old =
        std::find_if(stack_.begin(), stack_.end(), [&](const auto& s) { return sameRegister(s, e); });
    if (old != stack_.end()) {
        stack_.erase(old);
        stack_.push_back(std::move(e));
        return Queued::Replaced;
    }
    if (int(stack_.size()) >= kMaxStack) return Queued::Full;
    stack_.push_back(std::move(e));
    return Queued::Stacked;
}

void ModbusWrites::tick() {
    std::lock_guard lock(m_);
    if (slot_.device != 0 || stack_.empty()) return;
    slot_ = std::move(stack_.back());
    stack_.pop_back();
    claimed_ = false;
    pending_.store(slot_.device, std::memory_order_release);
}

void ModbusWrites::clear() {
    std::lock_guard lock(m_);
    stack_.clear();
    slot_ = {};
    claimed_ = false;
    pending_.store(0, std::memory_order_release);
}

int ModbusWrites::stackSize() const {
    std::lock_guard lock(m_);
    return int(stack_.size());
}

std::optional<ModbusWriteEntry> ModbusWrites::claim(const std::vector<int>& devices) {
    std::lock_guard lock(m_);
    // A claimed slot is refused to the other threads until finish(), so each write is sent by one
    // thread only.
    if (slot_.device == 0 || claimed_) return std::nullopt;
    if (std::find(devices.begin(), devices.end(), slot_.device) == devices.end()) return std::nullopt;
    claimed_ = true;
    return slot_;
}

void ModbusWrites::finish() {
    std::lock_guard lock(m_);
    slot_ = {};
    claimed_ = false;
    pending_.store(0, std::memory_order_release);
}

} // namespace kordan

#pragma once
// The writes of the Modbus master on their way to the polling threads: one
// pending slot that the owner thread of its device performs, and a stack of
// up to 9999 further writes taken last in, first out. The main thread fills
// them; the threads claim and finish the slot. A mutex keeps the two sides
// apart; `pendingDevice` lets a thread look without taking it.
#include <QByteArray>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace kordan {

struct ModbusWriteEntry {
    int device = 0; // 1-based device number; 0 = empty
    int regType = 0;
    int reg = 0;
    int format = 0;
    double value = 0;
    QByteArray frame; // the request in RTU form
};

class ModbusWrites {
public:
    static constexpr int kMaxStack = 9999;
    enum class Queued { Slot, Replaced, Stacked, Full };

    // Main thread. A write to a register that already waits (in the stack, or
    // in the slot before its thread took it) replaces that one.
    Queued queue(ModbusWriteEntry e);
    // The 70 ms tick: the newest stacked write moves into an empty slot.
    void tick();
    void clear();
    int stackSize() const;

    // Threads.
    int pendingDevice() const { return pending_.load(std::memory_order_acquire); }
    // The slot's write when its device is one of `devices`; it is then taken.
    std::optional<ModbusWriteEntry> claim(const std::vector<int>& devices);
    // The taken write is done: the slot is free.
    void finish();

private:
    static bool sameRegister(const ModbusWriteEntry& a, const ModbusWriteEntry& b) {
        return a.device == b.device && a.regType == b.regType && a.reg == b.reg;
    }
    mutable std::mutex m_;
    ModbusWriteEntry slot_;
    bool claimed_ = false;
    std::vector<ModbusWriteEntry> stack_;
    std::atomic<int> pending_{0};
};

} // namespace kordan

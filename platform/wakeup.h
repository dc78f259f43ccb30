// A wake-up call between the threads of one run. A thread that waits for another's work reads a
// ticket, checks what it waits for, and sleeps on the ticket with a bound; the other thread calls
// Notify() after each piece of such work. Nothing is lost between the check and the sleep: a
// Notify() after the ticket was read ends the sleep at once. Without a Notify() the sleep simply
// ends at its bound, so a waiter also notices changes nobody announces (a cancelled run).
#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{

class CWakeup
{
public:
    uint32_t Ticket() const { return m_nCount.load(std::memory_order_seq_cst); }
    // Sleeps until a Notify() made after ticket was read, or at most timeoutMs.
    void WaitFor(uint32_t ticket, unsigned timeoutMs);
    // Cheap when nobody sleeps: no system call then.
    void Notify();

private:
    std::atomic<uint32_t> m_nCount{0};
    std::atomic<uint32_t> m_nSleepers{0};
};

} // namespace platform

#include "platform/wakeup.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{

namespace
{
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the kernel compares the counter as a plain 32-bit word");

uint32_t* Word(std::atomic<uint32_t>& counter)
{
    return reinterpret_cast<uint32_t*>(&counter);
}
} // namespace

void CWakeup::WaitFor(uint32_t ticket, unsigned timeoutMs)
{
    // Counted before the kernel compares the counter with the ticket, so a Notify() that comes
    // after that comparison sees a sleeper and wakes it.
    m_nSleepers.fetch_add(1, std::memory_order_seq_cst);
    timespec timeout{static_cast<time_t>(timeoutMs / 1000),
                     static_cast<long>(timeoutMs % 1000) * 1000000L};
    // Returns at once when the counter has moved on from the ticket; an interruption or a
    // spurious wake-up is just an early end, which every caller tolerates.
    syscall(SYS_futex, Word(m_nCount), FUTEX_WAIT_PRIVATE, ticket, &timeout, nullptr, 0);
    m_nSleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void CWakeup::Notify()
{
    m_nCount.fetch_add(1, std::memory_order_seq_cst);
    if (m_nSleepers.load(std::memory_order_seq_cst) != 0)
        syscall(SYS_futex, Word(m_nCount), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace platform

/*
 * Maps handles onto shared streams and also keeps a queue of handles whose streams are closed but
 * whose tag is still held, so the open count is the map size minus that queue. Add hands out
 * rising handles under the table mutex; Find and FindLocked look them up. MarkClosedLocked moves a
 * handle into the queue and trims its oldest entry past kMaxAwaiting, and ReleaseLocked drops a
 * handle from both.
 */
#include "lame_enc/stream_table.h"

#include <lame/lame.h>

#include <algorithm>

namespace lame_enc
{

CStreamTable::~CStreamTable()
{
    // Unloading the library ends whatever callers left behind.
    for (auto& [hStream, pStream] : m_mapStreams)
    {
        // Closes each encoder still attached to any stream in the map, awaiting ones included.
        if (pStream->m_pLame)
        {
            lame_close(pStream->m_pLame);
            // Nulling it leaves a CStream still shared by another holder marked as closed.
            pStream->m_pLame = nullptr;
        }
    }
}

HBE_STREAM CStreamTable::Add(std::shared_ptr<CStream> pStream)
{
    std::lock_guard lock(m_mutex);
    // Streams awaiting their tag stay in the map but do not count. For example, 130 entries with 3
    // awaiting count as 127 open, so one more fits; 0 is never a handle, since numbering starts at
    // 1.
    if (OpenCountLocked() >= kMaxOpen)
        return 0;
    // Post-increment, so handles only ever rise and no handle is given out twice.
    const HBE_STREAM hStream = m_hNext++;
    m_mapStreams.emplace(hStream, std::move(pStream));
    return hStream;
}

size_t CStreamTable::OpenCount()
{
    std::lock_guard lock(m_mutex);
    return OpenCountLocked();
}

size_t CStreamTable::OpenCountLocked() const
{
    // Relies on every queued handle also being in the map and queued once, which MarkClosedLocked
    // and ReleaseLocked keep in step.
    return m_mapStreams.size() - m_dqClosed.size();
}

std::shared_ptr<CStream> CStreamTable::Find(HBE_STREAM hStream)
{
    std::lock_guard lock(m_mutex);
    return FindLocked(hStream);
}

std::shared_ptr<CStream> CStreamTable::FindLocked(HBE_STREAM hStream) const
{
    const auto it = m_mapStreams.find(hStream);
    // A copy of the shared pointer, so the stream outlives a later erase while the caller holds
    // it.
    return it == m_mapStreams.end() ? nullptr : it->second;
}

void CStreamTable::MarkClosedLocked(HBE_STREAM hStream)
{
    m_dqClosed.push_back(hStream);
    // With kMaxAwaiting 256, the 257th close drops the oldest queued handle, and Find no longer
    // knows it.
    if (m_dqClosed.size() > kMaxAwaiting)
    {
        // Only the tag bytes go; the stream itself was closed already.
        m_mapStreams.erase(m_dqClosed.front());
        m_dqClosed.pop_front();
    }
}

void CStreamTable::ReleaseLocked(HBE_STREAM hStream)
{
    // An unknown or already trimmed handle is left as it is.
    if (m_mapStreams.erase(hStream) == 0)
        return;
    const auto it = std::find(m_dqClosed.begin(), m_dqClosed.end(), hStream);
    if (it != m_dqClosed.end())
        m_dqClosed.erase(it);
}

HBE_STREAM CStreamTable::LastClosedLocked() const
{
    // The queue is appended at the back, so the back is the newest.
    return m_dqClosed.empty() ? 0 : m_dqClosed.back();
}

} // namespace lame_enc

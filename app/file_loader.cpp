#include "app/file_loader.h"

#include "app/folder_walk.h"
#include "platform/message_box.h"
#include "platform/tick.h"

#include <functional>

namespace
{
// Hands every file the request names (a dropped folder's files below it) to add, until busy
// is cleared.
void LoadPaths(const LoadRequest& request, const std::atomic<bool>& busy,
               const std::function<bool(const FoundFile&)>& add)
{
    for (const std::string& path : request.paths)
    {
        if (!busy.load(std::memory_order_relaxed))
            break;
        if (request.source == LoadSource::Dropped)
        {
            VisitDroppedPath(
                path, add, [&busy]() { return !busy.load(std::memory_order_relaxed); },
                [](const std::string& folder)
                {
                    // Told as an unreadable file is: its audio files are missing from the list.
                    platform::ShowMessageBox("Error : could not open folder : " + folder,
                                             platform::MbOk | platform::MbIconWarning);
                });
        }
        else if (const auto file = FindFile(path))
        {
            add(*file);
        }
    }
}
} // namespace

std::size_t LoadFiles(const LoadRequest& request, const FileTypeTable& table,
                      const std::atomic<bool>& busy, const LoadCallbacks& callbacks)
{
    std::size_t delivered = 0;
    std::vector<FileRow> batch;
    uint32_t lastFlush = platform::GetTickCount32();
    const auto flush = [&]()
    {
        if (batch.empty())
            return;
        delivered += batch.size();
        callbacks.deliver(std::move(batch));
        batch.clear();
        lastFlush = platform::GetTickCount32();
    };
    const auto add = [&](const FoundFile& file) -> bool
    {
        // Relaxed is enough: a late read only lets one more file through.
        if (!busy.load(std::memory_order_relaxed))
            return false;
        if (callbacks.reading)
            callbacks.reading(file.path);
        batch.push_back(BuildFileRow(file, table));
        if (batch.size() >= LoadBatchRows ||
            platform::TickDiff(platform::GetTickCount32(), lastFlush) >= LoadBatchMs)
            flush();
        return true;
    };

    try
    {
        LoadPaths(request, busy, add);
    }
    catch (...)
    {
        // The rows read before a failure stay in the list; the caller reports the failure.
        try
        {
            flush();
        }
        catch (...)
        {
        }
        throw;
    }
    flush();
    return delivered;
}

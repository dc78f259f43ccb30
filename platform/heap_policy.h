// How the process's heap gives memory back to the system.
#pragma once

namespace platform
{

// Keeps freed memory in the process for the next allocation instead of returning it at once.
// Every task of a batch sets up and tears down the same large buffers (the encoder's state, the
// audio chain's buffers); returned to the system after each file, they come back as fresh pages
// that fault in and are zeroed again, about a tenth of the time of a batch of short files. Call
// once, before any thread starts.
void KeepFreedMemoryForReuse();

} // namespace platform

// The state of the processor's vector unit on the calling thread. Some libraries (the GUI
// toolkit among them) return with the upper halves of the AVX registers still in use, and a
// thread created then inherits that state. On many processors every SSE instruction that runs
// in that state pays for a transition: the maths library, the encoder and the audio library
// slowed down several times over (an encoder's set-up took 7 ms in the window against 0.9 ms in
// sonoria-batch). A thread that is about to run such code clears the state first.
#pragma once

namespace platform
{

// Marks the upper halves of the vector registers unused (vzeroupper) where the processor has
// them; nothing elsewhere. Any thread, at any time: no register holds a value across the call.
void ClearUpperVectorState();

} // namespace platform

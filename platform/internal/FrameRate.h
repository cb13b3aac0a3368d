// How often the screen is brought up to date: the text areas take in the model's changes and the
// windows repaint at most once per frame. 25 frames a second is smooth for text that streams in;
// against 30 it saves a sixth of a streaming display's work and keeps a GBK stream (whose partner
// waits add wake-ups of their own) well under a hundred wake-ups a second. Platform-internal.
//
// Frame-end work: what waits to be shown (a text area's flush, a window's deferred repaint) also
// registers here, and a batched timer runs it right after its frame's ticks, so a streaming
// display wakes the process once a frame, not once for the ticks and once more for each view.
// Work runs at most once per registration; its own timer stays the fallback when no batched
// timer runs.
#pragma once

#include <functional>

constexpr int kFrameMilliseconds = 40;

// A display that has changed in every frame for a while is streaming: its batched timer then
// wakes every kStreamingFrameMilliseconds, so the screen follows 10 times a second, which text
// scrolling by still reads well at, and each frame's fixed cost (laying out and painting the
// changed rows, sending their pixels to the display server, the wake-up itself) is paid 10 times
// a second instead of 25. The first change after a quiet spell still shows within a short frame:
// the echo of what the user typed is not slowed.
constexpr int kStreamingFrameMilliseconds = 100;
constexpr int kFramesBeforeStreaming = 3;

// Registers work under key (replacing what the key had); RunFrameEndWork runs and forgets it.
void AddFrameEndWork(const void* key, std::function<void()> work);
void RemoveFrameEndWork(const void* key);
void RunFrameEndWork();

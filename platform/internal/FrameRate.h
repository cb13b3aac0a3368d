// How often the screen is brought up to date: the text areas take in the model's changes and the
// windows repaint at most once per frame. 30 frames a second is smooth for text that streams in,
// and half the work of 60. Platform-internal.
#pragma once

constexpr int kFrameMilliseconds = 33;

// Remote definitions in lircd.conf form: each button's frame synthesised as
// the durations of its levels, so that its code can be formed as if it had
// been recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/kovrin-decode/input.h"

namespace decode {

struct LircdButton {
    std::string name;
    std::vector<uint32_t> durations;  // microseconds, light first, alternating
};

// A remote as read: its buttons, or why it was refused.
struct LircdRemote {
    std::string name;
    size_t line = 0;      // where its block begins
    std::string refusal;  // empty when the buttons are good
    std::vector<LircdButton> buttons;
};

// Reads every remote block of the file; a line outside the blocks that is
// neither blank nor a comment gives a refused remote of its own, named by
// the line.
typedef std::function<void(const LircdRemote&)> RemoteSink;
void ReadLircd(ByteSource& source, const RemoteSink& sink);

// The changes of a frame sent from `start` (microseconds), as a mode2
// recording of it gives them; returns when the next frame may start, far
// enough after this one that the capture ends its burst.
int64_t PlayFrame(const std::vector<uint32_t>& durations, int64_t start, const ChangeSink& sink);

}  // namespace decode

#pragma once

#include <functional>

namespace kranter {

/// What the program does while a network step waits. The page client and the
/// service client call it at least every kNetworkWaitSliceMs while they wait
/// for the other side: the window repaints and answers the window manager
/// there. When it returns true the wait ends at once and the step fails with
/// kOperationAborted (a close request came and the program must not wait out
/// a time-out). Empty: the clients just wait.
using NetworkWaitHook = std::function<bool()>;

inline constexpr int kNetworkWaitSliceMs = 50;
inline constexpr char kOperationAborted[] = "Operation aborted";

}  // namespace kranter

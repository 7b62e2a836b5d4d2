/*
 * Keeps the read time-out and one busy flag per device, which claim sets atomically and release
 * clears.
 */
#include "readers/cards/CardReadRunner.h"

namespace {

std::atomic<int> timeoutMs {5000};
std::atomic<bool> busy[2] = {false, false};

std::atomic<bool>& flag(TCardDevice device)
{
    return busy[device == TCardDevice::IDCard ? 0 : 1];
}

} // namespace

int CardReadTimeout()
{
    return timeoutMs;
}

void SetCardReadTimeout(int milliseconds)
{
    timeoutMs = milliseconds;
}

bool CardDeviceBusy(TCardDevice device)
{
    return flag(device);
}

bool CardReadDetail::claim(TCardDevice device)
{
    // exchange returns the previous value, so only a caller that found the flag false succeeds.
    return !flag(device).exchange(true);
}

void CardReadDetail::release(TCardDevice device)
{
    flag(device) = false;
}

#pragma once
// Waiting that keeps the event loop alive.
void WaitMicro(long long micros);
void WaitMs(long long ms);

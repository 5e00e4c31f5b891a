// Stand-in for the client program in the watchdog tests: it only waits (at most two minutes)
// until it is ended.
#include <csignal>
#include <unistd.h>

int main()
{
    for (int i = 0; i < 1200; ++i)
        usleep(100000);
    return 0;
}

// A plug-in that dies of SIGSEGV while the system loads it, before the
// host could call it: what the player leaves after such a crash.
#include <signal.h>

__attribute__((constructor)) static void CrashWhileLoading(void) {
    raise(SIGSEGV);
}

void TORVPluginMain(void);
void TORVPluginMain(void) {}

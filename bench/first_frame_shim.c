/* Preloaded into the player by bench/whole_program.sh: prints the wall-clock
 * time of the first presented frame to stderr, whichever present path the
 * platform takes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static int reported;

static void report(void)
{
    if (reported) return;
    reported = 1;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    fprintf(stderr, "first-frame-ns %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
}

void SDL_RenderPresent(void* renderer)
{
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    report();
}

int SDL_UpdateWindowSurface(void* window)
{
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    int r = real(window);
    report();
    return r;
}

/* Preloaded into the player by bench/whole_program.sh: prints the wall-clock
 * time (CLOCK_REALTIME, ns) of every presented frame to stderr as it reaches
 * the window, whichever present path the platform takes, and the CPU time
 * the process had used by the first one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>

static void report(void)
{
    static int presents;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    fprintf(stderr, "present-ns %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    if (presents++ == 0) {
        struct rusage u;
        getrusage(RUSAGE_SELF, &u);
        fprintf(stderr, "first-frame-cpu-us %ld\n", (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L +
                                                       u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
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

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    static int (*real)(void*, const void*, int);
    if (!real) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    int r = real(window, rects, count);
    report();
    return r;
}

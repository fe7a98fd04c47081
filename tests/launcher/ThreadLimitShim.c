/* Loaded into a launcher under test (LD_PRELOAD): pthread_create fails with
   EAGAIN, as under a limit on processes, once QV_THREADS_ALLOWED threads
   were started. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

typedef int (*CreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    static int started = 0;
    static CreateFunction create = 0;
    if (!create) create = (CreateFunction)dlsym(RTLD_NEXT, "pthread_create");
    const char* allowed = getenv("QV_THREADS_ALLOWED");
    if (allowed && __atomic_fetch_add(&started, 1, __ATOMIC_RELAXED) >= atoi(allowed)) return EAGAIN;
    return create(thread, attributes, start, argument);
}

#ifndef HEATMAP_TESTS_SUPPORT_REFUSEDTHREADS_H
#define HEATMAP_TESTS_SUPPORT_REFUSEDTHREADS_H

// While one of these lives, the system refuses every new thread of the process, as it does
// where threads or memory have run out: the default stack of a new thread is made larger than
// any address space, so that pthread_create fails with EAGAIN and std::thread throws
// std::system_error. The threads that run already go on; the default comes back at the end.
#include <pthread.h>

#include <cstddef>
#include <system_error>
#include <thread>

class RefusedThreads {
public:
    RefusedThreads() {
        saved = pthread_getattr_default_np(&before) == 0;
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        set = pthread_attr_setstacksize(&huge, std::size_t(1) << 50) == 0 && pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~RefusedThreads() {
        if (!saved) return;
        pthread_setattr_default_np(&before);
        pthread_attr_destroy(&before);
    }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

    // Whether a thread started now is refused: false where the system starts it all the same
    // (a C library without the default attributes, or one that maps stacks lazily), and a test
    // of refusal has nothing to test.
    bool refusing() const {
        if (!set) return false;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            return true;
        }
        return false;
    }

private:
    pthread_attr_t before;
    bool saved = false;
    bool set = false;
};

#endif

#pragma once
// What one thread hands another through Qt's event queue, told to ThreadSanitizer: Debian's Qt
// orders a post before its delivery with locks the sanitizer does not see. The poster releases
// on the posted object's address once it has made it, the receiving thread acquires on it before
// anything of ours reads it. Nothing in a build without the sanitizer.

#if defined(__SANITIZE_THREAD__)
#define TESSEL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSEL_TSAN 1
#endif
#endif

#if defined(TESSEL_TSAN)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

inline void HandOffRelease(const void* posted)
{
#if defined(TESSEL_TSAN)
    __tsan_release(const_cast<void*>(posted));
#else
    (void)posted;
#endif
}

inline void HandOffAcquire(const void* posted)
{
#if defined(TESSEL_TSAN)
    __tsan_acquire(const_cast<void*>(posted));
#else
    (void)posted;
#endif
}

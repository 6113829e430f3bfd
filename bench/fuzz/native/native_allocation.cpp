// What the program's allocation hooks (src/util/allocation_hooks.cpp, linked
// into the native fuzzing target as they are) need on this Linux host beside
// the link's --wrap of malloc, calloc, realloc and free.
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <new>

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

// MinGW's runtime functions that the hooks wrap have no counterpart here:
// thread_local storage is static and formatted input is glibc's, whose
// buffers pass no hook. Never called.
void* __real___emutls_get_address(void*) {
    std::abort();
}

int __real___mingw_vsscanf(const char*, const char*, va_list) {
    std::abort();
}

// On Windows the codecs' aligned blocks come through MinGW's
// __mingw_aligned_malloc over malloc, so they are charged (OpenEXR's and
// OpenJPEG's recipes arrange it). Here they would call glibc's aligned
// allocators, which no hook sees: they are made through the hooks' aligned
// operator new instead and freed with the wrapped free, as the hooks' own
// aligned blocks are.
int __wrap_posix_memalign(void** block, size_t alignment, size_t bytes) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0)
        return EINVAL;
    *block = ::operator new(bytes, std::align_val_t{alignment}, std::nothrow);
    return *block != nullptr ? 0 : ENOMEM;
}

void* __wrap_aligned_alloc(size_t alignment, size_t bytes) {
    return ::operator new(bytes, std::align_val_t{alignment}, std::nothrow);
}

void* __wrap_memalign(size_t alignment, size_t bytes) {
    return ::operator new(bytes, std::align_val_t{alignment}, std::nothrow);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

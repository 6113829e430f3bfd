#pragma once
// A single-threaded COM apartment for the thread that creates this owner,
// ended by the same owner on every way out. Threads that may reach the shell
// or a converter hold one for their lifetime.
#include <cstdint>

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // False when the thread already was in another kind of apartment or COM
    // could not start; nothing is ended then.
    bool entered() const { return entered_; }
    // The HRESULT of the initialisation.
    int32_t result() const { return result_; }

private:
    bool entered_ = false;
    int32_t result_ = 0;
};

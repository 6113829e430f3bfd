#pragma once
// COM on the calling thread in a single-threaded apartment, from construction
// until the owner ends. Move-only, and only within that thread: a moved-from
// owner ends nothing.
class ComApartment {
public:
    // Throws WindowsError with the HRESULT when COM cannot start here.
    ComApartment();
    ~ComApartment();
    ComApartment(ComApartment&& other) noexcept;
    ComApartment& operator=(ComApartment&& other) noexcept;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    void end() noexcept;

    bool initialized_ = false;
};

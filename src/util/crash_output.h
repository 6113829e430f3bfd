#pragma once
// Where a crash report goes, and the numbers in it. Nothing here takes heap
// memory: a crash may come from a damaged heap, and the report must still be
// written.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace logging {

class CrashOutput {
public:
    // Lines end with "\n"; the output decides how a line end is stored.
    virtual void write(std::string_view bytes) = 0;
    // What was written so far reaches its place, so that a fault further on
    // does not lose it.
    virtual void flush() {}

protected:
    ~CrashOutput() = default;
};

// Text gathered in place; what does not fit in `Capacity` bytes is cut.
template <size_t Capacity>
class FixedText final : public CrashOutput {
public:
    void write(std::string_view bytes) override {
        const size_t room = Capacity - size_;
        const size_t taken = bytes.size() < room ? bytes.size() : room;
        for (size_t i = 0; i < taken; ++i)
            text_[size_ + i] = bytes[i];
        size_ += taken;
    }
    std::string_view text() const { return std::string_view(text_, size_); }

private:
    char text_[Capacity];
    size_t size_ = 0;
};

// In lower-case hexadecimal without a prefix or leading zeros ("c0000005").
void put_hex(CrashOutput& out, uint64_t value);
// In upper-case hexadecimal, `digits` wide with leading zeros.
void put_hex_padded(CrashOutput& out, uint64_t value, int digits);
void put_decimal(CrashOutput& out, uint64_t value);

}  // namespace logging

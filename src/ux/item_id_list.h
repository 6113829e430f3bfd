#pragma once
// One shell item identifier list, held with the task allocator it came from
// and freed with it. Move-only.
#include <objbase.h>
#include <shlobj.h>

#include <utility>

class ItemIdList {
public:
    ItemIdList() noexcept = default;
    // Takes a reference on the allocator.
    explicit ItemIdList(IMalloc* allocator) noexcept : allocator_(allocator) {
        if (allocator_ != nullptr)
            allocator_->AddRef();
    }
    ~ItemIdList() { reset(); }
    ItemIdList(ItemIdList&& other) noexcept
        : allocator_(std::exchange(other.allocator_, nullptr)), list_(std::exchange(other.list_, nullptr)) {}
    ItemIdList& operator=(ItemIdList&& other) noexcept {
        if (this != &other) {
            reset();
            allocator_ = std::exchange(other.allocator_, nullptr);
            list_ = std::exchange(other.list_, nullptr);
        }
        return *this;
    }
    ItemIdList(const ItemIdList&) = delete;
    ItemIdList& operator=(const ItemIdList&) = delete;

    PIDLIST_RELATIVE get() const noexcept { return list_; }
    // For the calls that hand out a list; frees what is held.
    PIDLIST_RELATIVE* put() noexcept {
        freeList();
        return &list_;
    }

private:
    void freeList() noexcept {
        if (list_ != nullptr && allocator_ != nullptr)
            allocator_->Free(list_);
        list_ = nullptr;
    }
    void reset() noexcept {
        freeList();
        if (IMalloc* held = std::exchange(allocator_, nullptr))
            held->Release();
    }

    IMalloc* allocator_ = nullptr;
    PIDLIST_RELATIVE list_ = nullptr;
};

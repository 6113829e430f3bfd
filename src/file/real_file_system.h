/*
 * Gives code written against IFileSystem access to the disk through overrides that each take full
 * paths. The class declares no data members, so one call leaves nothing in the object for the next
 * and the methods need no order.
 */
#pragma once
// The Windows file system behind IFileSystem. Stateless: any thread may call.
#include "file/file_system.h"

class RealFileSystem final : public IFileSystem {
public:
    // The process-wide instance that items use unless given another.
    static RealFileSystem& shared();

    bool exists(const std::filesystem::path& path) override;
    bool isFile(const std::filesystem::path& path) override;
    bool isDirectory(const std::filesystem::path& path) override;
    bool remove(const std::filesystem::path& path) override;
    void checkRemovable(const std::filesystem::path& path) override;
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void link(const std::filesystem::path& existing, const std::filesystem::path& newName) override;
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, const CopySteps& steps) override;
    // The result and the failure travel apart: the path is returned, the code goes into `error`,
    // so a caller has to supply a variable for it.
    std::filesystem::path makeNumbered(const std::filesystem::path& path, const NameMaker& make,
                                       uint32_t& error) override;
    FFPtr findEntry(const std::filesystem::path& path) override;
    size_t readAt(const std::filesystem::path& path, uint64_t offset, void* buffer, size_t count) override;
};

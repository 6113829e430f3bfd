#include "bgd/saved_text_cache.h"

#include <string>

#include "bgd/hash_cache_key.h"
#include "util/str.h"

namespace {

constexpr wchar_t kBackupSuffix[] = L".BAK";

std::string saved_key(const std::filesystem::path& path) {
    return str::to_utf8(hash_cache_file_spelling(path.wstring()));
}

}  // namespace

std::vector<HashCacheEdit> saved_text_edits(const std::filesystem::path& file, const std::filesystem::path& numbered,
                                            bool backup, SaveCommit result) {
    std::filesystem::path bak = file;
    bak += kBackupSuffix;
    std::vector<HashCacheEdit> edits;
    if (result == SaveCommit::Saved && backup) {
        // The backup is the old file under a new name, its size and time kept.
        edits.push_back(HashCacheEdit::moved(saved_key(file), saved_key(bak)));
    } else {
        edits.push_back(HashCacheEdit::forgotten(saved_key(file)));
        if (result != SaveCommit::Saved && backup)
            edits.push_back(HashCacheEdit::forgotten(saved_key(bak)));
    }
    if (!numbered.empty())
        edits.push_back(HashCacheEdit::forgotten(saved_key(numbered)));
    return edits;
}

void note_saved_text(HashCache* cache, const std::filesystem::path& file, const std::filesystem::path& numbered,
                     bool backup, SaveCommit result) {
    // The window does not wait on another copy's write lock: what cannot be
    // written now is kept beside the cache and written by a later flush.
    if (cache != nullptr && cache->isOpen())
        cache->applyEdits(saved_text_edits(file, numbered, backup, result), EditLockWait::Brief);
}

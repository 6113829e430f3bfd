/*
 * Opens an archive for libarchive to read, either through callbacks over an IBaseFileReader or by
 * file name, and turns failures into text. Both ways first close what was open, then build a read
 * object with its formats, filters and name charset, along with a bound made from the archive's
 * size. With a reader, libarchive pulls blocks through ArchiveCallbacks, which share the handle's
 * reader, buffer and position. Error text has to be fetched before close, which frees the object
 * holding it; whether a bound was met is remembered beyond that.
 */
#include "file/archive_handle.h"

#include <archive.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

namespace {

// ISO 9660's option covers the names that are bytes (Rock Ridge's, a plain
// image's); Joliet's are UTF-16 either way, as are 7-Zip's, and RAR 4's
// option only names without its Unicode flag. RAR 5 names are UTF-8 always.
constexpr const char* kUtf8Names =
    "zip:hdrcharset=UTF-8,tar:hdrcharset=UTF-8,iso9660:hdrcharset=UTF-8,cpio:hdrcharset=UTF-8,"
    "rar:hdrcharset=UTF-8,lha:hdrcharset=UTF-8,cab:hdrcharset=UTF-8";
// The other formats keep libarchive's default, the ANSI code page.
constexpr const char* kLegacyNames = "zip:hdrcharset=CP437";
// The same values as SEEK_SET, SEEK_CUR and SEEK_END, which libarchive passes to a seek callback.
constexpr int kWhenceStart = 0;
constexpr int kWhenceCurrent = 1;
constexpr int kWhenceEnd = 2;

// libarchive's name of a status a call answered.
std::string statusName(int status) {
    switch (status) {
    case ARCHIVE_EOF: return "ARCHIVE_EOF";
    case ARCHIVE_OK: return "ARCHIVE_OK";
    case ARCHIVE_RETRY: return "ARCHIVE_RETRY";
    case ARCHIVE_WARN: return "ARCHIVE_WARN";
    case ARCHIVE_FAILED: return "ARCHIVE_FAILED";
    case ARCHIVE_FATAL: return "ARCHIVE_FATAL";
    default: return fmt::format("status {}", status);
    }
}

// What libarchive reads with everything it offers, but for what reads more
// than the archive: an mtree file names files elsewhere on this disk, which
// libarchive opens and hands back as the members' bytes; data packed by
// lrzip, lzop or grzip it unpacks by starting a program of that name, looked
// for in the current folder among others.
void registerReadSupport(struct archive* reading) {
    archive_read_support_format_ar(reading);
    archive_read_support_format_cpio(reading);
    // Lets a file of zero length open as an archive without entries instead of failing as an
    // unknown format.
    archive_read_support_format_empty(reading);
    archive_read_support_format_lha(reading);
    archive_read_support_format_tar(reading);
    archive_read_support_format_xar(reading);
    archive_read_support_format_warc(reading);
    archive_read_support_format_7zip(reading);
    archive_read_support_format_cab(reading);
    archive_read_support_format_rar(reading);
    archive_read_support_format_rar5(reading);
    archive_read_support_format_iso9660(reading);
    archive_read_support_format_zip(reading);

    archive_read_support_filter_bzip2(reading);
    archive_read_support_filter_compress(reading);
    archive_read_support_filter_gzip(reading);
    archive_read_support_filter_lzip(reading);
    archive_read_support_filter_lzma(reading);
    archive_read_support_filter_xz(reading);
    archive_read_support_filter_uu(reading);
    // Strips the RPM headers, so that the cpio payload behind them can be read.
    archive_read_support_filter_rpm(reading);
    archive_read_support_filter_lz4(reading);
    archive_read_support_filter_zstd(reading);
}

}  // namespace

// The functions libarchive calls back when the archive is read through a reader. Their data
// pointer is the ArchiveHandle that openWithReader registered.
struct ArchiveCallbacks {
    static ArchiveHandle* usable(struct archive* a, void* data) {
        auto* handle = static_cast<ArchiveHandle*>(data);
        // The reader is gone once the close callback has run, so a later read or seek ends in an
        // error on the archive instead of using a null pointer.
        if (handle == nullptr || !handle->reader_) {
            archive_set_error(a, EINVAL, "reader not initialized");
            return nullptr;
        }
        return handle;
    }

    // Nothing is left to do, as openWithReader opens the reader before libarchive starts.
    static int open(struct archive*, void*) { return ARCHIVE_OK; }

    static la_ssize_t read(struct archive* a, void* data, const void** block) {
        ArchiveHandle* handle = usable(a, data);
        if (handle == nullptr)
            return -1;
        IBaseFileReader& reader = *handle->reader_;
        if (reader.readAt(handle->buffer_.data(), static_cast<int64_t>(handle->buffer_.size()), handle->position_) <
            0) {
            archive_set_error(a, EIO, "archive reader read error");
            return -1;
        }
        // The count comes from how far the reader moved: from position 65536 to 70000 is 4464
        // bytes. No movement gives 0, which libarchive takes as the end of the data.
        const int64_t got = reader.tell() - handle->position_;
        if (got < 0) {
            archive_set_error(a, EINVAL, "archive reader invalid position");
            return -1;
        }
        handle->position_ = reader.tell();
        *block = handle->buffer_.data();
        return static_cast<la_ssize_t>(got);
    }

    static la_int64_t seek(struct archive* a, void* data, la_int64_t offset, int whence) {
        ArchiveHandle* handle = usable(a, data);
        if (handle == nullptr)
            return -1;
        int64_t base = 0;
        switch (whence) {
        case kWhenceStart: break;
        case kWhenceCurrent: base = handle->position_; break;
        case kWhenceEnd: base = handle->reader_->size(); break;
        default: archive_set_error(a, EINVAL, "invalid seek whence"); return -1;
        }
        // With a size of 1000, an offset of -22 from the end gives 978.
        const int64_t target = base + offset;
        if (target < 0) {
            archive_set_error(a, EINVAL, "seek before start of archive");
            return -1;
        }
        if (!handle->reader_->seek(target)) {
            archive_set_error(a, EIO, "archive reader seek error");
            return -1;
        }
        // The read callback starts at position_, so it has to follow every successful seek.
        handle->position_ = target;
        return target;
    }

    // archive_read_close ends up here. Resetting reader_ keeps ArchiveHandle::close from closing
    // the same reader a second time.
    static int close(struct archive*, void* data) {
        auto* handle = static_cast<ArchiveHandle*>(data);
        if (handle == nullptr || !handle->reader_)
            return ARCHIVE_OK;
        handle->reader_->close();
        handle->reader_.reset();
        handle->buffer_.clear();
        handle->position_ = 0;
        return ARCHIVE_OK;
    }
};

ArchiveHandle::~ArchiveHandle() {
    close();
}

bool ArchiveHandle::createReadObject(std::string& errorText, ArchiveNameCharset charset, uint64_t archiveSize) {
    // Each new read object starts with a fresh bound, and what an earlier archive met is
    // forgotten.
    metBound_ = false;
    bound_.emplace(archiveSize);
    archive_ = bound_->within([] { return archive_read_new(); });
    if (archive_ == nullptr) {
        errorText = bound_->metMemoryBound() ? bound_->memoryRefusal() : "archive_read_new failed";
        return false;
    }
    // Formats are registered before the options are set, because libarchive hands an option such
    // as "zip:hdrcharset" to the registered format of that name.
    bound_->within([this, charset] {
        registerReadSupport(archive_);
        return archive_read_set_options(archive_, charset == ArchiveNameCharset::Utf8 ? kUtf8Names : kLegacyNames);
    });
    return true;
}

bool ArchiveHandle::openWithReader(std::shared_ptr<IBaseFileReader> reader, const std::filesystem::path& path,
                                   std::string& errorText, bool seekable, ArchiveNameCharset charset) {
    close();
    if (!reader) {
        errorText = "missing archive file reader";
        return false;
    }
    // The reader may report failure by throwing; the exception ends here as text and a false
    // result. The handle takes the reader over only after it has opened.
    try {
        reader->open(path, FileMode::Read);
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    } catch (...) {
        errorText = "unknown exception";
        return false;
    }
    reader_ = std::move(reader);
    position_ = 0;
    buffer_.resize(kReadBlock);
    // A negative size counts as 0, since the cast to unsigned would otherwise turn it into a huge
    // archive size.
    if (!createReadObject(errorText, charset, static_cast<uint64_t>(std::max<int64_t>(reader_->size(), 0)))) {
        close();
        return false;
    }
    // libarchive keeps this address for its callbacks, so the handle must stay where it is while
    // the archive is open.
    archive_read_set_callback_data(archive_, this);
    archive_read_set_open_callback(archive_, &ArchiveCallbacks::open);
    archive_read_set_read_callback(archive_, &ArchiveCallbacks::read);
    // Without this callback libarchive can only read forwards, and a zip is then read from its
    // local headers instead of the central directory.
    if (seekable)
        archive_read_set_seek_callback(archive_, &ArchiveCallbacks::seek);
    archive_read_set_close_callback(archive_, &ArchiveCallbacks::close);
    const int opened = bound_->within([this] { return archive_read_open1(archive_); });
    // An open that libarchive calls successful still fails here if the memory bound was met on the
    // way.
    if (opened == ARCHIVE_OK && !bound_->metMemoryBound())
        return true;
    // The text is taken before close, which frees the archive and drops the bound it is built
    // from.
    errorText = this->errorText(kOpening, opened);
    close();
    return false;
}

bool ArchiveHandle::openByName(const std::filesystem::path& path, std::string& errorText, ArchiveNameCharset charset) {
    close();
    // With an error code file_size does not throw. A file whose size cannot be read counts as 0,
    // and the open below gives the reason.
    std::error_code unknown;
    const uintmax_t size = std::filesystem::file_size(path, unknown);
    if (!createReadObject(errorText, charset, unknown ? 0 : static_cast<uint64_t>(size)))
        return false;
    const int opened =
        bound_->within([this, &path] { return archive_read_open_filename_w(archive_, path.c_str(), kReadBlock); });
    if (opened == ARCHIVE_OK && !bound_->metMemoryBound())
        return true;
    errorText = this->errorText(kOpening, opened);
    close();
    return false;
}

bool ArchiveHandle::libarchiveGaveReason() const {
    const char* text = archive_error_string(archive_);
    return text != nullptr && *text != '\0';
}

bool ArchiveHandle::gaveReason() const {
    // Both cases count as a reason because errorText has its own wording for them, without help
    // from libarchive.
    if (archive_ == nullptr || (bound_ && bound_->metMemoryBound()))
        return true;
    return libarchiveGaveReason();
}

std::vector<std::string> ArchiveHandle::errorTexts() const {
    std::vector<std::string> texts;
    const char* all = archive_ != nullptr ? archive_error_texts(archive_) : nullptr;
    if (all == nullptr)
        return texts;
    const std::string_view rest(all);
    for (size_t start = 0; start <= rest.size();) {
        // At the last line find returns npos, which min turns into the end of the text; start then
        // passes the end and the loop stops. Empty lines are skipped, so "a\n\nb" gives "a" and
        // "b".
        const size_t end = std::min(rest.find('\n', start), rest.size());
        if (end > start)
            texts.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

std::string ArchiveHandle::errorText(std::string_view doing, int status) const {
    if (archive_ == nullptr)
        return "archive not initialized";
    // libarchive's own reason is the more direct (what it could not read
    // for want of the memory), the bound's says why.
    if (bound_ && bound_->metMemoryBound())
        return libarchiveGaveReason() ? fmt::format("{}; {}", archive_error_string(archive_), bound_->memoryRefusal())
                                      : bound_->memoryRefusal();
    if (libarchiveGaveReason())
        return archive_error_string(archive_);
    // Last resort when libarchive left no message: the step that failed and the name of the status
    // stand in for it.
    return fmt::format("{}: libarchive answered {} and gave no reason", doing, statusName(status));
}

bool ArchiveHandle::metBound() const {
    return metBound_ || (bound_ && (bound_->metMemoryBound() || bound_->metUnpackBound()));
}

void ArchiveHandle::close() {
    // Saved before bound_ is dropped, so that metBound still answers after closing. Closing again
    // keeps the answer, because metBound includes the saved flag.
    metBound_ = metBound();
    if (archive_ != nullptr) {
        archive_read_close(archive_);
        archive_read_free(archive_);
        archive_ = nullptr;
    }
    // Still set when libarchive never ran the close callback, for example when the read object
    // could not be created.
    if (reader_) {
        reader_->close();
        reader_.reset();
    }
    buffer_.clear();
    position_ = 0;
    bound_.reset();
}

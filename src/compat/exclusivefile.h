// A new private file that only its creator writes: created at mode 0600
// with one exclusive open that follows no symbolic link (so nothing already
// at the name, a planted link included, is ever opened or replaced), and
// removed again on failure only while the name still leads to it.
//
// One thread uses an object.
#ifndef YELT_COMPAT_EXCLUSIVEFILE_H
#define YELT_COMPAT_EXCLUSIVEFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace compat {

class ExclusiveFile
{
public:
    enum class CreateResult { Created, Exists, Failed };

    ExclusiveFile() = default;
    /** Closes a file still open (without removing it). */
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    /**
     * Creates path for writing, close-on-exec. Exists when anything is at
     * path; Failed for any other refusal. The system's text is in
     * ErrorText() unless the result is Created.
     */
    [[nodiscard]] CreateResult Create(const std::string& path);
    /** Writes every byte (retrying short writes); false with ErrorText() set. */
    [[nodiscard]] bool WriteAll(const char* data, size_t size);
    /** fsync, then close; false with ErrorText() set (the file is closed either way). */
    [[nodiscard]] bool SyncAndClose();
    /**
     * Closes the file when open, then removes the name when it still
     * leads to the file Create made (same device and inode, not a link).
     */
    void CloseAndRemove();
    const std::string& ErrorText() const { return m_error; }

private:
    void Close();
    void Failed(int error);

    int m_fd = -1;
    std::string m_path;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    bool m_created = false;
    std::string m_error;
};

} // namespace compat

#endif // YELT_COMPAT_EXCLUSIVEFILE_H

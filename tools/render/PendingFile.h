#pragma once

// Outputs appear whole or not at all: everything is written to a hidden temporary name in the
// target folder and renamed into place once complete. Whatever is not committed, because of an
// error or an interruption, is removed again when its owner goes away.

#include <filesystem>
#include <string>
#include <vector>

namespace quellion::render
{
class PendingFile
{
public:
    PendingFile() = default;
    ~PendingFile() { discard(); }
    PendingFile (PendingFile&& other) noexcept;
    PendingFile& operator= (PendingFile&& other) noexcept;
    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    /** Creates the temporary file beside target. False with a problem if the folder cannot take it. */
    bool create (const std::filesystem::path& target, std::string& problem);

    /** The open descriptor of the temporary file; the caller may hand it on (release it). */
    int descriptor() const noexcept { return fd; }
    void releaseDescriptor() noexcept { fd = -1; }

    const std::filesystem::path& temporaryPath() const noexcept { return temporary; }
    const std::filesystem::path& targetPath() const noexcept { return target; }

    /** Renames the finished file onto its target, replacing what was there. */
    bool commit (std::string& problem);

    /** Removes the temporary file, unless it was committed. */
    void discard() noexcept;

private:
    std::filesystem::path target, temporary;
    int fd = -1;
    bool pending = false;
};

/** A hidden temporary folder inside a target folder, removed with all it holds unless emptied. */
class PendingFolder
{
public:
    PendingFolder() = default;
    ~PendingFolder() { discard(); }
    PendingFolder (const PendingFolder&) = delete;
    PendingFolder& operator= (const PendingFolder&) = delete;

    bool create (const std::filesystem::path& parent, std::string& problem);
    const std::filesystem::path& path() const noexcept { return folder; }

    /** Moves each named file of the folder into the parent, then removes the folder. */
    bool commit (const std::vector<std::string>& names, std::string& problem);
    void discard() noexcept;

private:
    std::filesystem::path parent, folder;
};

/** Whether two paths name the same file (after symbolic links; hard links count too). False
    when either does not exist. */
bool sameFile (const std::filesystem::path& a, const std::filesystem::path& b);

/** Creates a folder and its parents; false with a problem if it cannot. */
bool makeFolder (const std::filesystem::path& folder, std::string& problem);
} // namespace quellion::render

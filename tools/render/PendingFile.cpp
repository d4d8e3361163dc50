/*
 * Writes a file, or a set of report files, next to its destination first and moves it into place
 * only when complete. PendingFile opens a hidden temporary file in the target's folder. Its commit
 * closes that file, gives it normal permissions and renames it over the target, while discard or a
 * failed commit unlinks it. PendingFolder does the same for several files through a hidden
 * temporary folder. Failures are reported as text in the caller's problem string.
 */
#include "PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellion::render
{
namespace
{
std::filesystem::path folderOf (const std::filesystem::path& file)
{
    const auto parent = file.parent_path();
    // A bare file name has an empty parent. Using "." keeps the temporary file, and the folder
    // checks, in the current directory.
    return parent.empty() ? std::filesystem::path (".") : parent;
}

std::string reason (int error)
{
    return std::strerror (error);
}

// Read once before any thread starts: umask can only be read by setting it.
const mode_t creationMask = [] {
    const auto mask = ::umask (0);
    ::umask (mask);
    // With a mask of 022, commit later sets 0666 & ~022, which is 0644.
    return mask;
}();
} // namespace

PendingFile::PendingFile (PendingFile&& other) noexcept
    : target (std::move (other.target)), temporary (std::move (other.temporary)), fd (other.fd), pending (other.pending)
{
    // The moved-from object no longer owns the descriptor or the temporary file, so its discard
    // leaves them alone.
    other.fd = -1;
    other.pending = false;
}

PendingFile& PendingFile::operator= (PendingFile&& other) noexcept
{
    if (this != &other)
    {
        discard();
        target = std::move (other.target);
        temporary = std::move (other.temporary);
        fd = other.fd;
        pending = other.pending;
        other.fd = -1;
        other.pending = false;
    }
    return *this;
}

bool PendingFile::create (const std::filesystem::path& targetFile, std::string& problem)
{
    discard();
    target = targetFile;

    const auto folder = folderOf (targetFile);
    std::error_code error;
    const auto status = std::filesystem::status (folder, error);
    if (! std::filesystem::exists (status))
    {
        problem = "folder " + folder.string() + " does not exist";
        return false;
    }
    if (! std::filesystem::is_directory (status))
    {
        problem = folder.string() + " is not a folder";
        return false;
    }
    // A folder at the target path is refused here, before anything is written, rather than failing
    // later at the rename.
    if (std::filesystem::is_directory (targetFile, error))
    {
        problem = "is a folder";
        return false;
    }

    // The random part replaces XXXXXX, and the 5 passed to mkostemps is the length of the ".part"
    // suffix. The file sits in the target's folder so the rename at commit stays on one file
    // system. O_CLOEXEC keeps the descriptor out of child processes.
    auto pattern = (folder / ("." + targetFile.filename().string() + ".XXXXXX.part")).string();
    fd = ::mkostemps (pattern.data(), 5, O_CLOEXEC);
    if (fd < 0)
    {
        problem = "cannot write into " + folder.string() + ": " + reason (errno);
        return false;
    }

    temporary = pattern;
    pending = true;
    return true;
}

bool PendingFile::commit (std::string& problem)
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
    if (! pending)
    {
        problem = "nothing to commit";
        return false;
    }
    // mkostemps makes the file private to us; give it the permissions a new file normally gets.
    ::chmod (temporary.c_str(), 0666 & ~creationMask);

    if (std::rename (temporary.c_str(), target.c_str()) != 0)
    {
        problem = "cannot move the finished file into place: " + reason (errno);
        // The temporary file is unlinked on a failed rename, and the target keeps whatever it held
        // before.
        discard();
        return false;
    }
    pending = false;
    return true;
}

void PendingFile::discard() noexcept
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
    if (pending)
    {
        ::unlink (temporary.c_str());
        pending = false;
    }
}

//==============================================================================
bool PendingFolder::create (const std::filesystem::path& parentFolder, std::string& problem)
{
    discard();
    parent = parentFolder;
    auto pattern = (parentFolder / ".quellion-report.XXXXXX").string();
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        problem = "cannot write into " + parentFolder.string() + ": " + reason (errno);
        return false;
    }
    folder = pattern;
    return true;
}

bool PendingFolder::commit (const std::vector<std::string>& names, std::string& problem)
{
    for (const auto& name : names)
    {
        const auto from = folder / name, to = parent / name;
        std::error_code error;
        if (std::filesystem::is_directory (to, error))
        {
            problem = to.string() + " is a folder";
            return false;
        }
        // Moves stop at the first failure. Files already moved stay in the parent, and the rest
        // stay in the temporary folder until discard removes it.
        if (std::rename (from.c_str(), to.c_str()) != 0)
        {
            problem = "cannot move " + name + " into " + parent.string() + ": " + reason (errno);
            return false;
        }
    }
    // Once all named files are moved, the temporary folder is removed along with anything else
    // left in it.
    discard();
    return true;
}

void PendingFolder::discard() noexcept
{
    if (! folder.empty())
    {
        std::error_code error;
        std::filesystem::remove_all (folder, error);
        folder.clear();
    }
}

//==============================================================================
bool sameFile (const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    const auto same = std::filesystem::equivalent (a, b, error);
    // A path that does not exist sets the error, so it counts as not the same file.
    return ! error && same;
}

bool makeFolder (const std::filesystem::path& folder, std::string& problem)
{
    std::error_code error;
    if (std::filesystem::is_directory (folder, error))
        return true;
    if (std::filesystem::exists (folder, error))
    {
        problem = "exists and is not a folder";
        return false;
    }
    std::filesystem::create_directories (folder, error);
    if (error)
    {
        problem = "cannot create the folder: " + error.message();
        return false;
    }
    return true;
}
} // namespace quellion::render

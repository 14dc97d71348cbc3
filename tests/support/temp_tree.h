// Fixture trees for tests: a fresh directory under the system's temporary
// directory, removed with everything in it when the TempTree goes. Relative
// paths are written with '/' and turned into the edition's separator.
// On POSIX the tree may nest deeper than the system's path limit.
#ifndef TRAWLEX_TESTS_SUPPORT_TEMP_TREE_H
#define TRAWLEX_TESTS_SUPPORT_TEMP_TREE_H

#include <string>

// `path` with every '/' turned into PATH_SEPARATOR.
std::string Native(const std::string& path);

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const;   // absolute, native separators

    void Dir(const std::string& relative) const;                               // parents too
    void File(const std::string& relative, const std::string& bytes) const;    // parents too
    // Windows: sets the hidden or system attribute. POSIX: hidden means a dot
    // name and system a FIFO, so these only exist there as SpecialFile.
    void MarkHidden(const std::string& relative) const;
    void MarkSystem(const std::string& relative) const;
    // POSIX only: a FIFO (true) or a symbolic link to `target` (false when not supported).
    bool Fifo(const std::string& relative) const;
    bool Link(const std::string& relative, const std::string& target) const;
    // POSIX only: a Unix socket bound at `relative`; its descriptor, for the
    // caller to close, or -1.
    int Socket(const std::string& relative) const;

private:
    std::string root_;
};

// POSIX only: the descriptors the process has open, counted in /proc/self/fd
// (the count's own included); -1 where they cannot be counted.
int OpenDescriptors();

// Makes `dir` the current directory for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string previous_;
};

#endif

/*
 * Makes a uniquely named directory, fills it with the fixtures a test asks for and deletes it in
 * the destructor. The POSIX branch makes directories and files one name at a time through
 * descriptors, and the Windows branch falls back on the long-path form when ordinary removal
 * leaves something. ScopedCwd is independent of TempTree, but where both are used it should be
 * destroyed first, as InFixtureDir arranges by declaring it second, so that the tree is no longer
 * the current directory when it is removed.
 */
#include "support/temp_tree.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/edition.h"

#if defined(TRAWLEX_POSIX)
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace fs = std::filesystem;

std::string Native(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = PATH_SEPARATOR;
    }
    return out;
}

TempTree::TempTree() {
    // The serial separates the trees of one process, the clock stamp those of different runs.
    static unsigned serial = 0;
    fs::path base = fs::temp_directory_path();
    unsigned long stamp =
        (unsigned long)std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path candidate =
            base / ("trawlex-test-" + std::to_string(stamp % 1000000007u) + "-" +
                    std::to_string(++serial));
        // Returns false when the name is already taken, and the next attempt uses a new serial;
        // other errors throw.
        if (fs::create_directory(candidate)) {
            root_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

#if !defined(TRAWLEX_POSIX)
// Removes a tree through the system's long-path form, which also reaches
// fixtures whose paths go beyond MAX_PATH (the library's removal does not).
static void RemoveLongTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            // Following these two entries would recurse into the same directory forever or climb
            // out of the tree.
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveLongTree(child);
            } else {
                // Windows refuses to delete a read-only file, so the attributes are reset first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        // The search handle must be closed before the directory is removed, since it keeps the
        // directory in use.
        FindClose(find);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}
#endif

#if defined(TRAWLEX_POSIX)
// Trees deeper than the system's path limit are made and removed through
// directory descriptors, one name at a time; whole paths would not be taken.

// Removes everything inside the directory `fd` (closed here).
static void RemoveInside(int fd) {
    // On success the DIR owns fd and closedir closes it; only on failure must it be closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // The names are gathered before anything is deleted, because changing a directory while
    // reading it can make readdir miss entries. The directory stays open during the recursion, so
    // one descriptor is in use per level.
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat info;
        // Links are not followed: a link to a directory is unlinked as a link, and what it points
        // to is left alone.
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (child >= 0) RemoveInside(child);
            unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(dir), name.c_str(), 0);
        }
    }
    closedir(dir);
}

// The descriptor of the directory `relative` below `root`, made with its
// parents when `create`; -1 when it cannot be had.
static int OpenRelativeDir(const std::string& root, const std::string& relative, bool create) {
    // Goes down one name at a time, closing each parent once its child is open. The caller owns
    // the descriptor returned; an empty relative path gives the root itself.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    size_t at = 0;
    while (fd >= 0 && at < relative.size()) {
        size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        std::string name = relative.substr(at, end - at);
        at = end + 1;
        // Doubled and trailing slashes yield empty names, which are skipped: "a//b/" opens a, then
        // b.
        if (name.empty()) continue;
        // The result is ignored because the directory may already exist; a real failure shows in
        // the openat that follows.
        if (create) mkdirat(fd, name.c_str(), 0755);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    return fd;
}
#endif

TempTree::~TempTree() {
    // With an error_code, remove_all reports failures here instead of throwing out of the
    // destructor.
    std::error_code failed;
#if defined(TRAWLEX_POSIX)
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    // Empties the tree first, so that remove_all meets no path beyond the system's limit and has
    // little more than the root to remove.
    if (fd >= 0) RemoveInside(fd);
#endif
    fs::remove_all(root_, failed);
#if !defined(TRAWLEX_POSIX)
    if (failed || fs::exists(root_, failed)) {
        wchar_t wide[MAX_PATH];
        // The length -1 converts the terminator too, so wide ends in a null. The result is 0 when
        // the root cannot be converted or does not fit, and the removal is then skipped.
        int n = MultiByteToWideChar(CP_ACP, 0, root_.c_str(), -1, wide, MAX_PATH);
        for (int i = 0; i < n; i++) {
            if (wide[i] == L'/') wide[i] = L'\\';   // the long-path form takes no '/'
        }
        if (n > 0) RemoveLongTree(std::wstring(L"\\\\?\\") + wide);
    }
#endif
}

std::string TempTree::Path(const std::string& relative) const {
    return root_ + PATH_SEPARATOR_TEXT + Native(relative);
}

#if defined(TRAWLEX_POSIX)

void TempTree::Dir(const std::string& relative) const {
    int fd = OpenRelativeDir(root_, relative, true);
    // Paths here may be thousands of characters long, so the message keeps the first 200.
    if (fd < 0) throw std::runtime_error("cannot make " + relative.substr(0, 200));
    close(fd);
}

void TempTree::File(const std::string& relative, const std::string& bytes) const {
    size_t slash = relative.rfind('/');
    // "a/b.txt" splits into "a" and "b.txt"; without a slash the parent is empty and the file goes
    // into the root.
    std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
    std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    int dir = OpenRelativeDir(root_, parent, true);
    int fd = dir < 0 ? -1 : openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    // An error reported only at close also means the bytes may not have been stored. Both
    // descriptors are closed before the throw.
    if (fd >= 0 && close(fd) != 0) written = false;
    if (dir >= 0) close(dir);
    if (!written) throw std::runtime_error("cannot write " + relative.substr(0, 200));
}

#else

void TempTree::Dir(const std::string& relative) const { fs::create_directories(Path(relative)); }

void TempTree::File(const std::string& relative, const std::string& bytes) const {
    fs::path path(Path(relative));
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

#endif

#if defined(TRAWLEX_POSIX)

void TempTree::MarkHidden(const std::string&) const {}
void TempTree::MarkSystem(const std::string&) const {}

bool TempTree::Fifo(const std::string& relative) const {
    // Works on the whole path, as Link and Socket do, so the parent must already exist and the
    // path must be within the system's limit.
    return mkfifo(Path(relative).c_str(), 0600) == 0;
}

bool TempTree::Link(const std::string& relative, const std::string& target) const {
    // The target is stored as given; a relative one is resolved from the link's own directory, not
    // from the root.
    return symlink(target.c_str(), Path(relative).c_str()) == 0;
}

int TempTree::Socket(const std::string& relative) const {
    std::string path = Path(relative);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A path as long as the buffer is refused too, as the copy below needs room for the
    // terminator.
    if (path.size() >= sizeof address.sun_path) return -1;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0) return -1;
    if (bind(sock, (sockaddr*)&address, sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

int OpenDescriptors() {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    // The "." and ".." entries are counted as well, so compare two counts rather than reading one
    // as an exact number.
    int count = 0;
    while (readdir(fds)) count++;
    closedir(fds);
    return count;
}

#else

static void AddAttribute(const std::string& path, DWORD attribute) {
    DWORD now = GetFileAttributesA(path.c_str());
    // The new attribute is added to the present ones, so marking a file hidden and then system
    // leaves both set.
    if (now == INVALID_FILE_ATTRIBUTES || !SetFileAttributesA(path.c_str(), now | attribute))
        throw std::runtime_error("cannot mark " + path);
}

void TempTree::MarkHidden(const std::string& relative) const {
    AddAttribute(Path(relative), FILE_ATTRIBUTE_HIDDEN);
}

void TempTree::MarkSystem(const std::string& relative) const {
    AddAttribute(Path(relative), FILE_ATTRIBUTE_SYSTEM);
}

bool TempTree::Fifo(const std::string&) const { return false; }
bool TempTree::Link(const std::string&, const std::string&) const { return false; }
int TempTree::Socket(const std::string&) const { return -1; }
int OpenDescriptors() { return -1; }

#endif

// The old directory is saved before the change. If dir cannot be entered this throws, and the
// current directory stays as it was.
ScopedCwd::ScopedCwd(const std::string& dir) : previous_(fs::current_path().string()) {
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

// The POSIX layer's file reads: a read that ends at the size the file had
// when it was opened answers the next read itself. These tests check that
// every file still gives each of its bytes once and then its end, whatever
// its size against the scan's chunk, after a seek back, for a file of the
// kernel's that says 0 bytes, and for a file that changes between its open
// and its reads.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/temp_tree.h"

namespace {

enum { CHUNK = 32768 };

// The file's bytes from where it stands to the end, read as the scan reads them.
std::string ReadToEnd(PlatFile file, int* reads) {
    std::string text;
    static char buffer[CHUNK];
    unsigned got = 0;
    *reads = 0;
    do {
        EXPECT_EQ(Platform->read(file, buffer, CHUNK, &got), PLAT_OK);
        text.append(buffer, got);
        ++*reads;
    } while (got > 0 && *reads < 1000);
    return text;
}

std::string Bytes(size_t count) {
    std::string text(count, 'x');
    for (size_t i = 0; i < count; i++) text[i] = (char)('a' + i % 23);
    return text;
}

TEST(FileRead, EachByteComesOnceThenTheEndWhateverTheSize) {
    TempTree tree;
    const size_t sizes[] = {0, 1, CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK, 3 * CHUNK + 7};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        tree.File("f", Bytes(size));
        PlatFile file;
        ASSERT_EQ(Platform->open_read(tree.Path("f").c_str(), &file), PLAT_OK);
        int reads = 0;
        EXPECT_EQ(ReadToEnd(file, &reads), Bytes(size));
        // And the end stays the end.
        unsigned got = 1;
        char byte;
        EXPECT_EQ(Platform->read(file, &byte, 1, &got), PLAT_OK);
        EXPECT_EQ(got, 0u);
        // Back to a place before the end, the bytes from there come again.
        const uint32_t back = size > 3 ? (uint32_t)(size - 3) : 0;
        ASSERT_EQ(Platform->seek(file, back), PLAT_OK);
        EXPECT_EQ(ReadToEnd(file, &reads), Bytes(size).substr(back));
        ASSERT_EQ(Platform->seek(file, 0), PLAT_OK);
        EXPECT_EQ(ReadToEnd(file, &reads), Bytes(size));
        Platform->close(file);
    }
}

TEST(FileRead, AKernelFileThatSaysNoBytesIsReadForWhatItHolds) {
    PlatFile file;
    ASSERT_EQ(Platform->open_read("/proc/self/status", &file), PLAT_OK);
    int reads = 0;
    std::string text = ReadToEnd(file, &reads);
    Platform->close(file);
    EXPECT_NE(text.find("Name:"), std::string::npos);
}

// A file written to between its open and its reads.
struct ChangeCase {
    const char* what;
    size_t at_open;     // its size when opened
    size_t first_read;  // read before the change, then at most a chunk
    size_t after;       // its size after the change
    size_t expected;    // the bytes read to the end
};

TEST(FileRead, AFileChangedAfterItsOpenIsReadAsTheReadsFindIt) {
    const ChangeCase cases[] = {
        {"grown before its first read", 100, 0, 5000, 5000},
        {"grown past a chunk before its first read", 100, 0, CHUNK + 50, CHUNK + 50},
        {"cut before its first read", 5000, 0, 100, 100},
        {"cut after a read short of the end", 3 * CHUNK, CHUNK, CHUNK + 10, CHUNK + 10},
        {"grown after a read short of the end", CHUNK + 10, CHUNK, 3 * CHUNK, 3 * CHUNK},
        // The end was read: what comes after it is as if it came after the scan.
        {"grown after a read that ended at its size", 100, 100, 5000, 100},
    };
    TempTree tree;
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        tree.File("f", Bytes(c.at_open));
        PlatFile file;
        ASSERT_EQ(Platform->open_read(tree.Path("f").c_str(), &file), PLAT_OK);
        static char buffer[CHUNK];
        unsigned got = 0;
        std::string text;
        if (c.first_read > 0) {
            ASSERT_EQ(Platform->read(file, buffer, (unsigned)c.first_read, &got), PLAT_OK);
            text.append(buffer, got);
        }
        int fd = open(tree.Path("f").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string now = Bytes(c.after);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(write(fd, now.data(), now.size()), (ssize_t)now.size());
        close(fd);
        int reads = 0;
        text += ReadToEnd(file, &reads);
        Platform->close(file);
        EXPECT_EQ(text, now.substr(0, c.expected));
    }
}

}  // namespace

// A view holds the file's bytes as it was opened, with a writable byte after
// them whatever the size against a page, and a write to it changes only the
// view; a file under the size asked for, or a stream, gets none.
TEST(FileView, AViewHoldsTheFileAndAWritableByteAfterItAndLeavesTheFileAlone) {
    if (!Platform->view_file) GTEST_SKIP() << "this layer has no views";
    TempTree tree;
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    for (size_t size : {page, 3 * page + 17, (size_t)4 * CHUNK, (size_t)1}) {
        SCOPED_TRACE(size);
        const std::string text = Bytes(size);
        tree.File("v.txt", text);
        PlatFile file;
        ASSERT_EQ(Platform->open_read(tree.Path("v.txt").c_str(), &file), PLAT_OK);
        uint32_t viewed = 0;
        EXPECT_EQ(Platform->view_file(file, (uint32_t)size + 1, &viewed), nullptr);
        EXPECT_EQ(viewed, 0u);
        char* view = (char*)Platform->view_file(file, (uint32_t)size, &viewed);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(viewed, (uint32_t)size);
        EXPECT_EQ(std::string(view, size), text);
        view[size] = '\n';
        view[0] = '\n';
        EXPECT_EQ(Platform->view_lost(), 0);
        Platform->end_view(view, viewed);
        int reads = 0;
        EXPECT_EQ(ReadToEnd(file, &reads), text);
        Platform->close(file);
    }
}

// The guard against a file cut under a view takes SIGBUS for the process:
// one that is not a view's still ends it as it would without the guard.
TEST(FileViewDeathTest, ASigbusNotFromAViewStillEndsTheProcess) {
    if (!Platform->view_file) GTEST_SKIP() << "this layer has no views";
    TempTree tree;
    tree.File("v.txt", Bytes(CHUNK));
    std::string path = tree.Path("v.txt");
    EXPECT_EXIT(
        {
            PlatFile file;
            if (Platform->open_read(path.c_str(), &file) != PLAT_OK) _exit(2);
            uint32_t viewed = 0;
            void* view = Platform->view_file(file, 1, &viewed);
            if (!view) _exit(3);
            raise(SIGBUS);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// Resident pages of this process, from the system's count.
long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A view scanned from end to end, told where the scan has come to, holds a
// few megabytes of pages at a time rather than the file's size, unless the
// scan holds a position behind; and the pages given back read as the file
// when they are touched again.
TEST(FileView, AViewToldItsScanPositionHoldsLittleAndStillReadsAsTheFile) {
    if (!Platform->view_file || !Platform->view_reached) GTEST_SKIP() << "this layer has no views";
    TempTree tree;
    const size_t size = 48u << 20;
    const std::string text = Bytes(size);
    tree.File("big.txt", text);
    for (int hold : {0, 1}) {
        SCOPED_TRACE(hold);
        PlatFile file;
        ASSERT_EQ(Platform->open_read(tree.Path("big.txt").c_str(), &file), PLAT_OK);
        uint32_t viewed = 0;
        char* view = (char*)Platform->view_file(file, 1, &viewed);
        ASSERT_NE(view, nullptr);
        const long before = ResidentKiB();
        long most = 0;
        unsigned sum = 0;
        for (uint32_t at = 0; at < viewed; at += CHUNK) {
            Platform->view_reached(view, viewed, at, hold);
            for (uint32_t k = at; k < at + CHUNK && k < viewed; k += 512) sum += (unsigned char)view[k];
            long now = ResidentKiB() - before;
            if (now > most) most = now;
        }
        EXPECT_NE(sum, 0u);
#if !defined(TRAWLEX_SANITIZED)
        if (hold) EXPECT_GT(most, (long)(size / 1024) - 1024);
        else EXPECT_LT(most, 16 * 1024);
#endif
        EXPECT_TRUE(std::string(view, viewed) == text);
        EXPECT_EQ(Platform->view_lost(), 0);
        Platform->end_view(view, viewed);
        Platform->close(file);
    }
}

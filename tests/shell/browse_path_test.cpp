// Browse's path arithmetic: what the Open dialog returned, made relative to
// the start directory only when it lies inside it, and appended to the field.
#include <gtest/gtest.h>

#include <string>

#include "common/trawlex.h"
#include "shell/browse_path.h"

namespace {

TEST(BrowsePath, FullAndRelativeReturnsAgainstTheStartDirectory) {
    struct Case {
        const char* returned;
        const char* start;
        const char* now;
        const char* result;
    } cases[] = {
        // A full path: relative inside the start directory, whole elsewhere.
        {"C:\\work\\f.txt", "C:\\work", "C:\\work", "f.txt"},
        {"C:\\work\\sub\\f.txt", "C:\\work", "C:\\work\\sub", "sub\\f.txt"},
        {"c:\\WORK\\sub\\f.txt", "C:\\work", "C:\\work\\sub", "sub\\f.txt"},
        {"C:\\workshop\\f.txt", "C:\\work", "C:\\workshop", "C:\\workshop\\f.txt"},
        {"D:\\other\\f.txt", "C:\\work", "D:\\other", "D:\\other\\f.txt"},
        {"C:\\f.txt", "C:\\", "C:\\", "f.txt"},
        {"C:\\sub\\f.txt", "C:\\", "C:\\sub", "sub\\f.txt"},
        {"C:\\work", "C:\\work", "C:\\", "C:\\work"},
        {"\\\\server\\share\\f.txt", "C:\\work", "C:\\work", "\\\\server\\share\\f.txt"},
        // A relative name lies in the directory the dialog left current.
        {"f.txt", "C:\\work", "C:\\work", "f.txt"},
        {"f.txt", "C:\\work", "C:\\work\\sub", "sub\\f.txt"},
        {"f.txt", "C:\\work", "C:\\workshop", "C:\\workshop\\f.txt"},
        {"f.txt", "C:\\work", "D:\\", "D:\\f.txt"},
        {"*.c", "C:\\", "C:\\src", "src\\*.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.returned) + " | " + c.start + " | " + c.now);
        char out[261];
        ASSERT_EQ(BrowseResultPath(c.returned, c.start, c.now, out, sizeof out), 1);
        EXPECT_STREQ(out, c.result);
    }
}

TEST(BrowsePath, WhatDoesNotFitIsRefused) {
    std::string dir = "D:\\" + std::string(250, 'd');
    char out[261];
    // 253 + 1 + 7 = 261 characters need 262 bytes.
    EXPECT_EQ(BrowseResultPath("abc.txt", "C:\\work", dir.c_str(), out, sizeof out), 0);
    EXPECT_EQ(BrowseResultPath("ab.txt", "C:\\work", dir.c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir + "\\ab.txt");
    EXPECT_EQ(BrowseResultPath("f.txt", "C:\\work", "", out, sizeof out), 0) << "no directory known";
}

TEST(BrowsePath, AppendingKeepsOneSeparatingBlankAndTheBufferLimit) {
    struct Case {
        const char* field;
        const char* result;
    } cases[] = {
        {"", "f.txt"},
        {"a.c", "a.c f.txt"},
        {"a.c ", "a.c f.txt"},
        {"a.c  ", "a.c  f.txt"},
    };
    for (const Case& c : cases) {
        char field[TEXT_BUFFER_SIZE];
        snprintf(field, sizeof field, "%s", c.field);
        ASSERT_EQ(AppendSpecification(field, sizeof field, "f.txt"), 1);
        EXPECT_STREQ(field, c.result);
    }
    // 1023 characters fit the field's buffer, 1024 do not; a refusal changes nothing.
    std::string full(1017, 'x');
    char field[TEXT_BUFFER_SIZE];
    snprintf(field, sizeof field, "%s", full.c_str());
    EXPECT_EQ(AppendSpecification(field, sizeof field, "f.txt"), 1);
    EXPECT_EQ(std::string(field).size(), 1023u);
    snprintf(field, sizeof field, "%s", full.c_str());
    EXPECT_EQ(AppendSpecification(field, sizeof field, "fg.txt"), 0);
    EXPECT_EQ(std::string(field), full);
}

}  // namespace

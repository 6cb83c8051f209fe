/*
 * Checks that the captured start directory, and the settings path built from it, do not follow
 * later changes of the current directory. Each test changes into a folder, calls CaptureStartDir()
 * and then compares the paths or writes through them.
 */
#include "headers/StartDir.h"

#include "engine/files/FileLayer.h"

#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace vendrik {
namespace {

using test::ReadBytes;
using test::TempDir;

class StartDirTest : public ::testing::Test {
protected:
    // Runs before the temporary folders are destroyed, so none of them is still the current
    // directory when it is removed.
    ~StartDirTest() override { fs::current_path(m_previous); }

    fs::path m_previous = fs::current_path();
    TempDir m_start;
    TempDir m_elsewhere;
};

TEST_F(StartDirTest, StaysPutWhenTheCurrentDirectoryChanges)
{
    fs::current_path(m_start.Path());
    CaptureStartDir();
    fs::current_path(m_elsewhere.Path());

    EXPECT_EQ(StartDir(), m_start.Path().string());
    EXPECT_EQ(SettingsPath(), (m_start.Path() / "Vendrik.ini").string());

    // A path relative to the current directory would put the file in m_elsewhere.
    ReplaceWholeFile(SettingsPath(), "x");
    EXPECT_EQ(ReadBytes(m_start.Path() / "Vendrik.ini"), "x");
    EXPECT_FALSE(fs::exists(m_elsewhere.Path() / "Vendrik.ini"));
}

#ifdef _WIN32
TEST_F(StartDirTest, DriveRootGivesADoubledBackslashThatStillNamesTheFile)
{
    // The root already ends in a backslash, and the separator before the file name makes the
    // second one.
    fs::current_path("C:\\");
    CaptureStartDir();
    EXPECT_EQ(StartDir(), "C:\\");
    EXPECT_EQ(SettingsPath(), "C:\\\\Vendrik.ini");
    EXPECT_EQ(fs::path(SettingsPath()).lexically_normal(), fs::path("C:\\Vendrik.ini"));
}

TEST_F(StartDirTest, NameInAnyLanguageIsKeptInUtf8)
{
    const fs::path folder = m_start.Path() / fs::path(L"Отчёт 文件");
    fs::create_directory(folder);
    fs::current_path(folder);
    CaptureStartDir();
    EXPECT_EQ(StartDir(), m_start.Path().string() + "\\Отчёт 文件");
    ReplaceWholeFile(SettingsPath(), "x");
    EXPECT_EQ(ReadBytes(folder / "Vendrik.ini"), "x");
}
#else
TEST_F(StartDirTest, RootGivesADoubledSeparatorThatStillNamesTheFile)
{
    // As with a drive root, "/" plus a separator plus the name gives two slashes, which
    // normalizing folds into one.
    fs::current_path("/");
    CaptureStartDir();
    EXPECT_EQ(StartDir(), "/");
    EXPECT_EQ(SettingsPath(), "//Vendrik.ini");
    EXPECT_EQ(fs::path(SettingsPath()).lexically_normal(), fs::path("/Vendrik.ini"));
}
#endif

} // namespace
} // namespace vendrik

#include "headers/StartDir.h"

#include "engine/FileLayer.h"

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
    EXPECT_EQ(SettingsPath(), m_start.Path().string() + "/Vendrik.ini");

    ReplaceWholeFile(SettingsPath(), "x");
    EXPECT_EQ(ReadBytes(m_start.Path() / "Vendrik.ini"), "x");
    EXPECT_FALSE(fs::exists(m_elsewhere.Path() / "Vendrik.ini"));
}

TEST_F(StartDirTest, RootGivesADoubledSeparatorThatStillNamesTheFile)
{
    fs::current_path("/");
    CaptureStartDir();
    EXPECT_EQ(StartDir(), "/");
    EXPECT_EQ(SettingsPath(), "//Vendrik.ini");
    EXPECT_EQ(fs::path(SettingsPath()).lexically_normal(), fs::path("/Vendrik.ini"));
}

} // namespace
} // namespace vendrik

/*
 * Checks the display's log in two halves: how a line is composed from time, message and optional
 * code, and how append() puts lines into the file. The first half runs under a fixture that sets
 * the process to UTC and afterwards restores its former zone.
 */
#include "DisplayLog.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace display;

namespace {

using namespace std::chrono;

// Local time is what the log shows; pin it so that the expected text holds anywhere.
class UtcTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into a string, because the setenv() below may invalidate the pointer from
        // getenv().
        if (const char *zone = std::getenv("TZ"))
            m_previous = zone;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ.
        tzset();
    }
    void TearDown() override
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::optional<std::string> m_previous;
};

TEST_F(UtcTime, LinesCarryDateTimeMessageAndCode)
{
    const sys_seconds openFailed = sys_days{2009y / 12 / 14} + 10h + 31min + 5s;
    const sys_seconds sendFailed = sys_days{2009y / 12 / 14} + 10h + 31min + 9s;
    const sys_seconds early = sys_days{2010y / 1 / 2} + 3h + 4min + 5s;
    EXPECT_EQ(DisplayLog::formatLine(openFailed, "Error abriendo puerto"),
              "14/12/2009 10:31:05 | Error abriendo puerto");
    EXPECT_EQ(DisplayLog::formatLine(sendFailed, "Error enviando datos al puerto", 5),
              "14/12/2009 10:31:09 | Error enviando datos al puerto | 5");
    // Code 0 is printed too; only a missing code leaves out the last column.
    EXPECT_EQ(DisplayLog::formatLine(early, "x", 0), "02/01/2010 03:04:05 | x | 0");
}

TEST(DisplayLogFile, IsWrittenInWindows1252WithCrLf)
{
    test::DataFolder folder;
    DisplayLog::append(folder.filePath("display.log"), "está");
    DisplayLog::append(folder.filePath("display.log"), "dos");
    EXPECT_EQ(folder.log(), "est\xE1\r\ndos\r\n");
}

} // namespace

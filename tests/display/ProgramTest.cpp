// The Display program as a user starts it.

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// `status` is the exit code, or -1 when the shell could not be started or did not exit normally.
struct ProgramRun
{
    int status;
    std::string output;
};

ProgramRun runProgram(const std::string &commandLine)
{
    // The redirection joins standard error to the pipe, because popen captures only standard
    // output.
    FILE *pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    std::string output;
    std::array<char, 4096> buffer;
    std::size_t got;
    // Reads to the end before pclose, which waits for the child; a long output could otherwise not
    // be delivered in full.
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

TEST(DisplayProgram, WithoutADisplayServerSaysSoInOneLine)
{
    const char *sessions[] = {
        "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY",
        // A display named but not there.
        "env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:93",
        "env QT_QPA_PLATFORM=no-such-platform",
    };
    for (const char *session : sessions) {
        const ProgramRun result = runProgram(std::string(session) + " " + DISPLAY_BINARY);
        EXPECT_EQ(result.status, 2) << session;
        // The whole output is compared, so any extra line from Qt fails the test.
        EXPECT_EQ(result.output,
                  "Display: no hay pantalla: defina DISPLAY (o QT_QPA_PLATFORM=offscreen)\n")
            << session;
    }
}

TEST(DisplayProgram, QtsOwnTextsAreInSpanish)
{
    // The box is never shown; its button texts exist once it is built. The '&' marks the shortcut
    // letter and is removed before comparing.
    QMessageBox box(QMessageBox::Question, "t", "t", QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Sí"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Cancelar"));
}

#include "BuilderFixture.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>

using dravel::test::BuilderTest;

// The library as a host loads it: DV_ShowTemplateBuilder is found by name,
// opens the builder on DRAVEL_DATABASE and returns 2 when it is closed.
TEST_F(BuilderTest, ShowTemplateBuilderIsExportedAndReturnsTheModalResult)
{
    window.reset();
    void *library = dlopen(DRAVELLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using ShowTemplateBuilder = int (*)();
    auto show = reinterpret_cast<ShowTemplateBuilder>(dlsym(library, "DV_ShowTemplateBuilder"));
    ASSERT_NE(show, nullptr);

    setenv("DRAVEL_DATABASE", database.name().c_str(), 1);
    QString title;
    QTimer::singleShot(0, [&] {
        QWidget *builder = QApplication::activeModalWidget();
        ASSERT_NE(builder, nullptr);
        title = builder->windowTitle();
        builder->close();
    });
    EXPECT_EQ(show(), 2);
    EXPECT_EQ(title, "TRaspaso de datos InterBase");

    // A database that cannot be opened leaves the entry point as the
    // host's exception, its message in UTF-8 (as from DV_ShowMainForm).
    const std::string missing = database.dir().file("a\xC3\xB1o/missing.fdb").string();
    setenv("DRAVEL_DATABASE", missing.c_str(), 1);
    try {
        show();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &failure) {
        EXPECT_NE(std::string(failure.what()).find("a\xC3\xB1o"), std::string::npos)
            << failure.what();
    }
    unsetenv("DRAVEL_DATABASE");
    dlclose(library);
}

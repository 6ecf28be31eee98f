#include "BuilderFixture.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <dlfcn.h>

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

    // A database that cannot be opened leaves the entry point as an exception.
    setenv("DRAVEL_DATABASE", database.dir().file("missing.fdb").c_str(), 1);
    EXPECT_THROW(show(), std::exception);
    unsetenv("DRAVEL_DATABASE");
    dlclose(library);
}

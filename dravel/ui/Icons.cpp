#include "Icons.h"

namespace dravel::icons {

QIcon fromResources(const QString &name, std::initializer_list<int> sizes)
{
    QIcon result;
    for (int size : sizes)
        result.addFile(QStringLiteral(":/dravel/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return result;
}

QIcon incident(int kind)
{
    static const char *const names[] = {
        "incident-information",         "incident-problem",
        "incident-file-written",        "incident-file-loaded",
        "incident-transaction-started", "incident-transaction-finished",
    };
    if (kind < 0 || kind >= int(std::size(names)))
        return {};
    return fromResources(QLatin1String(names[kind]), {16, 32});
}

QIcon action(Action which)
{
    switch (which) {
    case Action::Validate:
        return fromResources(QStringLiteral("validate"), {22, 44});
    case Action::Export:
        return fromResources(QStringLiteral("export"), {22, 44});
    case Action::Import:
        return fromResources(QStringLiteral("import"), {22, 44});
    case Action::Exit:
        return fromResources(QStringLiteral("exit"), {22, 44});
    }
    return {};
}

QIcon window()
{
    return fromResources(QStringLiteral("window"), {16, 22, 32, 48});
}

} // namespace dravel::icons

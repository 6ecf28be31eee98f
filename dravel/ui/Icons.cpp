/*
 * Builds icons from PNG pictures held in the Qt resources. The lookups turn an enum value into a
 * picture name and hand it, with the pixel sizes to load, to fromResources, which assembles the
 * icon.
 */
#include "Icons.h"

namespace dravel::icons {

QIcon fromResources(const QString &name, std::initializer_list<int> sizes)
{
    QIcon result;
    // One file per size: "window" at 16 is read from ":/dravel/icons/window-16.png".
    for (int size : sizes)
        result.addFile(QStringLiteral(":/dravel/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return result;
}

QIcon incident(IncidentKind kind)
{
    // In the order of the kinds' numbers.
    static const char *const names[] = {
        "incident-information",         "incident-problem",
        "incident-file-written",        "incident-file-loaded",
        "incident-transaction-started", "incident-transaction-finished",
    };
    const int index = static_cast<int>(kind);
    // A kind numbered outside 0 to 5 has no picture and gets a null icon, so the table is read
    // only within its bounds.
    if (index < 0 || index >= int(std::size(names)))
        return {};
    return fromResources(QLatin1String(names[index]), {16, 32});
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

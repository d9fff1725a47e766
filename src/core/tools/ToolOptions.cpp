/*
 * Loads and saves the option structs of the batch tools as groups of text settings. Each struct's
 * visit() names its fields once, and the two templates walk that list, choosing the conversion
 * from the field's type at compile time. A field added to visit() is thus both loaded and saved
 * without further code here.
 */
#include "ToolOptions.h"

#include "SettingsText.h"

#include <QSettings>
#include <type_traits>

namespace orv::tools {
namespace {

// Each field read from its value under group, keeping its default when the value is missing.
template<class Options>
Options loadGroup(QSettings &s, const QString &group)
{
    // The freshly built struct supplies the defaults: each field's initial value is passed as the
    // fallback for its own key.
    Options o;
    s.beginGroup(group);
    o.visit([&](const char *key, auto &field) {
        const QString name = QString::fromLatin1(key);
        using Field = std::decay_t<decltype(field)>;
        // Strings are read only when the key exists, since a missing one would come back empty and
        // wipe the default.
        if constexpr (std::is_same_v<Field, bool>)
            field = settings_text::readBool(s, name, field);
        else if constexpr (std::is_same_v<Field, int>)
            field = settings_text::readInt(s, name, field);
        else if (s.contains(name))
            field = s.value(name).toString();
    });
    // The settings object belongs to the caller, so the group must be closed or its later keys
    // would land inside it.
    s.endGroup();
    return o;
}

// Taken by value because visit() is not const, while the save() methods pass a const object.
template<class Options>
void saveGroup(QSettings &s, const QString &group, Options o)
{
    s.beginGroup(group);
    o.visit([&](const char *key, const auto &field) {
        const QString name = QString::fromLatin1(key);
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, bool>)
            settings_text::writeBool(s, name, field);
        else if constexpr (std::is_same_v<Field, int>)
            settings_text::writeInt(s, name, field);
        else
            s.setValue(name, field);
    });
    s.endGroup();
}

const QString kFindGroup = QStringLiteral("General/FindReplaceFiles");
const QString kCleanUpGroup = QStringLiteral("General/CleanUp");

} // namespace

FindOptions FindOptions::load(QSettings &s)
{
    FindOptions o = loadGroup<FindOptions>(s, kFindGroup);
    // readInt() is called without limits, so a stored number such as 7 arrives here unchanged and
    // falls back to 0.
    if (o.searchIn < 0 || o.searchIn > 2)
        o.searchIn = 0;
    return o;
}

void FindOptions::save(QSettings &s) const
{
    saveGroup(s, kFindGroup, *this);
}

CleanUpOptions CleanUpOptions::load(QSettings &s)
{
    return loadGroup<CleanUpOptions>(s, kCleanUpGroup);
}

void CleanUpOptions::save(QSettings &s) const
{
    saveGroup(s, kCleanUpGroup, *this);
}

QStringList CleanUpOptions::filters() const
{
    QStringList out;
    // A checked box with an empty pattern adds nothing, so the result can be an empty list.
    if (backupEnabled && !backupFilter.isEmpty())
        out << backupFilter;
    if (compUnitEnabled && !compUnitFilter.isEmpty())
        out << compUnitFilter;
    return out;
}

} // namespace orv::tools

/*
 * Helpers shared by the archive tests to write, read and list files, set and query their
 * permission bits, and record logged events.
 */
#pragma once

#include "EventSink.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orv::archive::test {

// ASSERT macros need a void function and leave only this helper, so the calling test carries on
// after a failure here.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker text keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type and keeps the permission bits, so results compare directly with values
    // such as 0644.
    return st.st_mode & 07777;
}

inline void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Every entry of a directory, hidden ones included: shows a left-over temporary file.
inline QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Collects events as (text, important).
struct EventRecorder
{
    QList<QPair<QString, bool>> events;
    EventSink sink()
    {
        // The sink holds a pointer to this recorder, which must therefore outlive it and stay in
        // place.
        return [this](const QString &text, bool important) { events.append({text, important}); };
    }
};

} // namespace orv::archive::test

#pragma once

#include "CliRunner.h"
#include "TestDb.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

// The administrator every new data location has, and the second user cases add.
inline const QString kAdm = QStringLiteral("ADM");
inline const QString kAb = QStringLiteral("AB");

// A new data location on one backend, set up through orvane-cli; the test's own files go to a
// temporary directory. Derived fixtures call SetUp() first and stop when it skipped or failed.
class CliFixture : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ORV_SKIP_UNAVAILABLE(GetParam());
        m_data = std::make_unique<DataLocation>(GetParam());
        ASSERT_TRUE(m_data->ok());
        m_cli = std::make_unique<CliRunner>(m_data->location());
        m_setup = m_cli->run({QStringLiteral("setup"), m_data->location()}, QString(), QString());
        ASSERT_EQ(m_setup.exitCode, 0) << m_setup.err.toStdString();
    }
    bool stopped() const { return IsSkipped() || HasFatalFailure(); }

    // A directory under the test's files, made when missing.
    QString dir(const QString &name) const
    {
        const QString path = QDir(m_files.path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

    std::unique_ptr<DataLocation> m_data;
    std::unique_ptr<CliRunner> m_cli;
    CliResult m_setup;
    QTemporaryDir m_files;
};

} // namespace orv::test

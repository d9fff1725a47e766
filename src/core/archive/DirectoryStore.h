#pragma once

#include "Store.h"

#include <utility>

namespace orv::archive {

// The stored files of a project as files of its master directory (key = file name; a name with
// folders lives in those folders, made as needed and never reached through a link).
class DirectoryStore : public Store
{
public:
    explicit DirectoryStore(QString masterDir)
        : m_dir(std::move(masterDir))
    { }

    QString location() const override { return m_dir; }
    bool inDatabase() const override { return false; }
    Status putPlain(const QString &sourcePath, const QString &key) const override;
    Status putStoredBytes(const ByteSource &source, const QString &key) const override;
    Status readStoredBytes(const QString &key, const ByteSink &sink) const override;
    Status readPlain(const QString &key, const ByteSink &sink) const override;
    Result<std::optional<StoredEntry>> entry(const QString &key) const override;
    Status rename(const QString &from, const QString &to) const override;
    Status link(const QString &from, const QString &to) const override;
    Status prepareKey(const QString &key) const override;
    Status remove(const QString &key) const override;
    Result<QList<StoredEntry>> list() const override;
    Result<QList<StoredEntry>> listAll() const override;
    Result<QStringList> checkObjects(bool, QStringList *) const override { return QStringList(); }
    Result<QString> setAside(const QString &key) const override;

    QString path(const QString &key) const;

private:
    // path(key), the folders of a file name on the way checked (and made, when asked).
    // Both keys' paths checked: the source as it is, the target's folders made.
    Result<std::pair<QString, QString>> checkedPair(const QString &from, const QString &to) const;
    Result<QString> checkedPath(const QString &key, bool makeFolders) const;

    QString m_dir;
};

// The folder beside a master directory where verify puts the files it sets aside.
QString lostAndFoundDir(const QString &masterDir);

} // namespace orv::archive

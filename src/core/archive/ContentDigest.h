#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

struct evp_md_ctx_st;

namespace orv::archive {

// SHA-256 of stored bytes, the check the database store keeps for each object, computed by the
// crypto library the server's client library already loads (its processor-assisted code runs
// many times faster than a portable one, and every byte of a transfer passes through it).
class ContentDigest
{
public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest &) = delete;
    ContentDigest &operator=(const ContentDigest &) = delete;

    void addData(QByteArrayView bytes);
    // The digest in lower-case hex; the digest is over once it is asked for.
    QString hex();

private:
    struct Free
    {
        void operator()(evp_md_ctx_st *ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_ctx;
};

} // namespace orv::archive

/*
 * Wraps an OpenSSL digest context: the constructor starts SHA-256, addData() feeds it and hex()
 * closes it, so one object serves one digest.
 */
#include "ContentDigest.h"

#include <openssl/evp.h>

namespace orv::archive {

void ContentDigest::Free::operator()(evp_md_ctx_st *ctx) const
{
    EVP_MD_CTX_free(ctx);
}

ContentDigest::ContentDigest()
    : m_ctx(EVP_MD_CTX_new())
{
    // A missing digest ends the program here, so the other methods can count on a started context.
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        qFatal("SHA-256 is not available from the crypto library");
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::addData(QByteArrayView bytes)
{
    EVP_DigestUpdate(m_ctx.get(), bytes.data(), size_t(bytes.size()));
}

QString ContentDigest::hex()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // For SHA-256 size comes back as 32, which makes 64 hex characters.
    EVP_DigestFinal_ex(m_ctx.get(), out, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(size)).toHex());
}

} // namespace orv::archive

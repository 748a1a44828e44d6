/*
 * Wraps one MD5 computation behind a private State. With libcrypto the State holds an EVP context
 * and the finished digest; otherwise it holds a QCryptographicHash. Data goes in through addData()
 * and comes out through result(), and hash() does both for one buffer.
 */
#include "box/Md5.h"

#ifdef FABLEMOOR_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#else
#include <QCryptographicHash>
#endif

#include <algorithm>

#ifdef FABLEMOOR_HAVE_LIBCRYPTO

struct Md5::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    QByteArray result;
    ~State() { EVP_MD_CTX_free(context); }
};

Md5::Md5() : m_state(std::make_unique<State>())
{
    // Without a context (no memory) the digest comes out empty and matches
    // nothing: a file is then fetched again, never taken for good.
    if (m_state->context && EVP_DigestInit_ex(m_state->context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(m_state->context);
        m_state->context = nullptr;
    }
}

Md5::~Md5() = default;

void Md5::addData(const char *data, qint64 length)
{
    // Once result() has finalised, further data is dropped, so the stored digest stays that of the
    // bytes before it.
    if (m_state->context && m_state->result.isEmpty() && length > 0)
        EVP_DigestUpdate(m_state->context, data, size_t(length));
}

QByteArray Md5::result()
{
    // The context is finalised on the first call and the digest stored for every later call. If
    // finalising fails, the result stays empty.
    if (m_state->result.isEmpty() && m_state->context) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_state->context, digest, &size) == 1)
            m_state->result = QByteArray(reinterpret_cast<const char *>(digest), int(size));
    }
    return m_state->result;
}

#else

struct Md5::State
{
    QCryptographicHash hash{QCryptographicHash::Md5};
};

Md5::Md5() : m_state(std::make_unique<State>()) { }

Md5::~Md5() = default;

void Md5::addData(const char *data, qint64 length)
{
    // In pieces an int can count, as Qt 5 wants.
    while (length > 0) {
        // Pieces are at most 1 << 30 bytes, so a 3 GiB buffer goes in as three pieces. fromRawData
        // wraps each piece without copying it.
        const int piece = int(std::min<qint64>(length, 1 << 30));
        m_state->hash.addData(QByteArray::fromRawData(data, piece));
        data += piece;
        length -= piece;
    }
}

QByteArray Md5::result()
{
    return m_state->hash.result();
}

#endif

Md5::Md5(Md5 &&) noexcept = default;
Md5 &Md5::operator=(Md5 &&) noexcept = default;

QByteArray Md5::hash(const QByteArray &bytes)
{
    Md5 md5;
    md5.addData(bytes);
    return md5.result();
}

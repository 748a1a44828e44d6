#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// MD5, the digest the story service announces. Through libcrypto's EVP_md5
// when the build has it (about a tenth less processor time than Qt's
// portable code here, and it runs over every byte downloaded or checked),
// through QCryptographicHash otherwise; the digests are the same.
class Md5
{
public:
    Md5();
    ~Md5();
    Md5(const Md5 &) = delete;
    Md5 &operator=(const Md5 &) = delete;
    Md5(Md5 &&) noexcept;
    // A fresh digest: md5 = Md5().
    Md5 &operator=(Md5 &&) noexcept;

    void addData(const char *data, qint64 length);
    void addData(const QByteArray &bytes) { addData(bytes.constData(), bytes.size()); }
    // The 16 bytes of the digest; the same on every later call.
    QByteArray result();

    static QByteArray hash(const QByteArray &bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
